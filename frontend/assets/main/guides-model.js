// The guides page's rules that need no document: categories, image addresses
// and the stored copies per language.
import { formatLongDate } from './util.js';

export const CATEGORIES = {
  season: { title: 'seasonGuide', sub: 'gdSubSeason' },
  build: { title: 'buildGuide', sub: 'gdSubBuild' },
  crafting: { title: 'craftGuide', sub: 'gdSubCraft' },
  boss: { title: 'bossGuide', sub: 'gdSubBoss' },
};

export const formatGuideDate = formatLongDate;

// Covers come from the service's uploads or from an https address; nothing else loads.
export function guideImageUrl(address, base) {
  if (typeof address !== 'string' || !address) return null;
  if (address.startsWith('/uploads/')) return base + address;
  if (address.startsWith('https://')) return address;
  return null;
}

export const listKey = (lang, category) => `guides:${lang}:${category}`;
export const guideKey = (lang, slug) => `guide:${lang}:${slug}`;

// A copy that is missing or does not parse counts as none.
export function readCopy(key, storage = globalThis.localStorage) {
  try {
    const raw = storage.getItem(key);
    return raw ? JSON.parse(raw) : null;
  } catch (_) {
    return null;
  }
}

// Storage full or refused: the page works on without the copy.
export function writeCopy(key, value, storage = globalThis.localStorage) {
  try {
    storage.setItem(key, JSON.stringify(value));
  } catch (_) { /* not stored */ }
}
