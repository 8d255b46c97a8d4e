// The trade site's listings: a search and its batched fetches through the
// native trade client, each answer read into the record the pages show, the
// price summary, and the site's own addresses of a search.
import { invoke } from '../bridge.js';
import { TRADE_SITE } from './hosts.js';
import { stripMarkup } from './stat-text.js';
import { currencyName } from './data.js';
import { chatText, whisperTo } from './chat.js';

function modText(m) {
  if (typeof m === 'string') return stripMarkup(m);
  if (m && typeof m.description === 'string') return stripMarkup(m.description);
  return '';
}

function listingQuality(item) {
  const props = item && Array.isArray(item.properties) ? item.properties : [];
  const p = props.find((x) => x && typeof x.name === 'string' && /quality/i.test(stripMarkup(x.name)));
  if (!p || !Array.isArray(p.values) || !Array.isArray(p.values[0])) return undefined;
  const m = /\d+/.exec(String(p.values[0][0]));
  return m ? parseInt(m[0], 10) : undefined;
}

const text = (v) => (typeof v === 'string' ? v : undefined);
// A name from an answer, as it may be shown and whispered to.
const nameText = (v) => (typeof v === 'string' && v ? chatText(v) || undefined : undefined);
const finiteNumber = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);

function listingPrice(p) {
  if (!p || typeof p !== 'object' || Array.isArray(p)) return undefined;
  const amount = typeof p.amount === 'string' && p.amount.trim() !== '' ? Number(p.amount) : p.amount;
  if (typeof amount !== 'number' || !Number.isFinite(amount) || amount < 0) return undefined;
  if (typeof p.currency !== 'string' || !p.currency) return undefined;
  return { ...p, amount };
}

// A fetched listing as the pages show it; null for one that is not a listing
// (it is left out, the others still show).
export function toListing(r) {
  if (!r || typeof r !== 'object' || Array.isArray(r) || typeof r.id !== 'string') return null;
  const obj = (v) => (v && typeof v === 'object' && !Array.isArray(v) ? v : {});
  const listing = obj(r.listing);
  const account = obj(listing.account);
  const item = obj(r.item);
  const mods = [];
  for (const key of ['implicitMods', 'runeMods', 'explicitMods']) {
    if (Array.isArray(item[key])) for (const m of item[key]) mods.push(modText(m));
  }
  const seller = nameText(account.lastCharacterName) || nameText(account.name);
  const ilvl = finiteNumber(item.ilvl);
  return {
    id: r.id,
    price: listingPrice(listing.price),
    seller,
    account: text(account.name),
    online: !!account.online,
    whisper: whisperTo(seller, listing.whisper),
    indexed: text(listing.indexed),
    name: text(item.name),
    typeLine: text(item.typeLine),
    ilvl: ilvl !== undefined && Number.isInteger(ilvl) && ilvl >= 0 && ilvl <= 1000 ? ilvl : undefined,
    quality: listingQuality(item),
    mods,
  };
}

// `check`, when given, names the price window's item the search is for: once
// the native side has retired it (a newer item), its requests give up with
// "retired" instead of waiting for the rate limits.
export async function searchListings(league, query, limit = 10, check = undefined) {
  const tag = check === undefined ? {} : { check };
  const answer = await invoke('trade_search', { league, query, ...tag });
  const ids = (Array.isArray(answer && answer.result) ? answer.result : [])
    .filter((id) => typeof id === 'string').slice(0, limit);
  const results = [];
  for (let i = 0; i < ids.length; i += 10) {
    const asked = new Set(ids.slice(i, i + 10));
    const got = await invoke('trade_fetch', { ids: [...asked], queryId: answer.id, ...tag });
    // Only the listings asked for, each once, whatever else the answer holds;
    // one that is not a listing is left out.
    for (const r of Array.isArray(got && got.result) ? got.result : []) {
      let l = null;
      try {
        l = toListing(r);
      } catch (_) { /* left out */ }
      if (!l || !asked.delete(l.id)) continue;
      results.push(l);
      if (!asked.size) break;
    }
  }
  const total = Number.isSafeInteger(answer && answer.total) && answer.total >= 0 ? answer.total : undefined;
  return { id: answer.id, total, results };
}

export function summarizePrices(listings) {
  const groups = new Map();
  for (const l of listings) {
    const p = l && l.price;
    if (!p || typeof p.currency !== 'string') continue;
    const amount = Number(p.amount);
    if (p.amount === null || p.amount === '' || !Number.isFinite(amount)) continue;
    if (!groups.has(p.currency)) groups.set(p.currency, []);
    groups.get(p.currency).push(amount);
  }
  let best = null;
  for (const [id, amounts] of groups) if (!best || amounts.length > best[1].length) best = [id, amounts];
  if (!best) return undefined;
  const sorted = best[1].slice().sort((a, b) => a - b);
  return {
    currencyId: best[0],
    currency: currencyName(best[0]),
    min: sorted[0],
    median: sorted[Math.floor(sorted.length / 2)],
    count: sorted.length,
  };
}

export function siteSearchUrl(league, id) {
  // The id comes from the API answer; encoding keeps it one path segment.
  return `${TRADE_SITE}/trade2/search/poe2/${encodeURIComponent(league)}/${encodeURIComponent(String(id))}`;
}

export async function sellerSearchUrl(league, query, account) {
  const copy = JSON.parse(JSON.stringify(query));
  if (!copy.query || typeof copy.query !== 'object') copy.query = {};
  const q = copy.query;
  if (!q.filters || typeof q.filters !== 'object') q.filters = {};
  if (!q.filters.trade_filters || typeof q.filters.trade_filters !== 'object') q.filters.trade_filters = {};
  if (!q.filters.trade_filters.filters || typeof q.filters.trade_filters.filters !== 'object') {
    q.filters.trade_filters.filters = {};
  }
  q.filters.trade_filters.filters.account = { input: account };
  q.status = { option: 'any' };
  const answer = await invoke('trade_search', { league, query: copy });
  return siteSearchUrl(league, answer.id);
}
