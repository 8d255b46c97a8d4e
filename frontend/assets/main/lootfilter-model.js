// The loot-filter page's model: the strictness and style choices, the name
// the page suggests, the page's own check of a file name, and what the
// native side's answers and errors become on the page.

import { ERRORS } from '../errors.js';

export const LEVELS = [
  { value: '0-SOFT', key: 'lfL0' },
  { value: '1-REGULAR', key: 'lfL1' },
  { value: '2-SEMI-STRICT', key: 'lfL2' },
  { value: '3-STRICT', key: 'lfL3' },
  { value: '4-VERY-STRICT', key: 'lfL4' },
  { value: '5-UBER-STRICT', key: 'lfL5' },
  { value: '6-UBER-PLUS-STRICT', key: 'lfL6' },
];

// '' is the repository's default look.
export const STYLES = ['', 'DARKMODE', 'AURA', 'COBALT', 'CUSTOMSOUNDS', 'MYTHIC', 'NEBULA', 'SUNPRISM', 'VAAL', 'ZEN'];

export const DEFAULT_LEVEL = '1-REGULAR';
export const REPOSITORY_PAGE = 'https://github.com/TarnwickDev/Tarnwick-Filter-for-PoE2';

const isLevel = (v) => LEVELS.some((l) => l.value === v);
const isStyle = (v) => STYLES.includes(v);

// The select's current value when it is one of ours, else the stored
// preference, else the default.
export function pickLevel(current, stored) {
  if (isLevel(current)) return current;
  if (isLevel(stored)) return stored;
  return DEFAULT_LEVEL;
}

export function pickStyle(current, stored) {
  if (current && isStyle(current)) return current;
  if (isStyle(stored)) return stored;
  return '';
}

// "DARKMODE" → "Darkmode".
export function styleLabel(style) {
  return style ? style[0] + style.slice(1).toLowerCase() : '';
}

// "2-SEMI-STRICT" → "Semi-Strict".
function levelWords(level) {
  return level.replace(/^\d-/, '').toLowerCase()
    .split('-').map((w) => (w ? w[0].toUpperCase() + w.slice(1) : w)).join('-');
}

export function generatedName(level, style) {
  const base = `Halvane - ${levelWords(level)}`;
  return style ? `${base} (${styleLabel(style)})` : base;
}

const NAME = /^[\p{L}\p{N} ()_.-]{1,80}$/u;

// The trimmed name, or null when the page refuses it.
export function checkedName(text) {
  const name = String(text ?? '').trim();
  return NAME.test(name) && !name.startsWith('.') ? name : null;
}

// A file of the listing with this name, letter case aside.
export function listedFile(listing, name) {
  const files = listing && Array.isArray(listing.files) ? listing.files : [];
  const lower = name.toLowerCase();
  return files.find((f) => typeof f.name === 'string' && f.name.toLowerCase() === lower) ?? null;
}

export function installReady(release, listing) {
  return Boolean(release) && Boolean(listing) && listing.exists === true;
}

export function sizeText(bytes) {
  const n = Number(bytes);
  return `${Math.round((Number.isFinite(n) ? n : 0) / 1024)} KB`;
}

// The web view's own date and time format; 0 (unknown) shows nothing.
export function modifiedText(seconds) {
  const s = Number(seconds);
  return s > 0 && Number.isFinite(s) ? new Date(s * 1000).toLocaleString(undefined, { dateStyle: 'short', timeStyle: 'short' }) : '';
}

// The tag, and the publication date when the release has one.
export function releaseLine(release) {
  const published = typeof release.published === 'string' ? release.published : '';
  const when = published ? new Date(published) : null;
  const tag = String(release.tag ?? '');
  if (!when || Number.isNaN(when.getTime())) return tag;
  return `${tag} · ${when.toLocaleDateString()}`;
}

// An installation's error as the key and values of its message.
export function installError(error) {
  const known = {
    [ERRORS.exists]: 'lfExists', [ERRORS.noDir]: 'lfNoDir', [ERRORS.badName]: 'lfBadName', [ERRORS.notTarnwick]: 'lfNotTarnwick',
  };
  const code = String(error);
  if (Object.hasOwn(known, code)) return { key: known[code] };
  return { key: 'lfFailed', values: { e: code } };
}

// The release's own page when known, else the repository's.
export function repositoryLink(release) {
  return release && typeof release.url === 'string' && release.url ? release.url : REPOSITORY_PAGE;
}
