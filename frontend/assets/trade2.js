// Item text parsing, stat matching, trade queries, listing search and price
// summaries. Shared by the price window and the main window's market page.
//
// Node tests import this module directly, so nothing here touches window,
// document or localStorage at load time.
import { invoke, windowOp, openUrl as bridgeOpenUrl } from './bridge.js';
import { escapeHtml } from './html.js';

// The publisher's picture host; the build names it (the native "image_host"
// answer), this is the product's own until it has answered.
export const IMAGE_HOST = 'https://web.poecdn.com';
export const TRADE_SITE = 'https://www.pathofexile.com';

export const MODES = ['exact', 'm90', 'm80', 'm70'];
export const SALES = ['securable', 'available', 'online', 'any'];
export const CURRENCIES = ['', 'exalted', 'divine', 'chaos'];
export const LISTED = ['', '1day', '3days', '1week', '2weeks', '1month'];

const MODE_FACTOR = { exact: 1, m90: 0.9, m80: 0.8, m70: 0.7 };

// An id from an answer is looked up only among these own keys.
const SHORT_CURRENCY = {
  exalted: 'Exalted', divine: 'Divine', chaos: 'Chaos', regal: 'Regal', alch: 'Alchemy',
  annul: 'Annulment', vaal: 'Vaal', transmute: 'Transmutation', aug: 'Augmentation',
  chance: 'Chance', mirror: 'Mirror',
};

const PROP_GROUP = {
  quality: 'type_filters', ilvl: 'type_filters', lvl: 'req_filters',
  dps: 'equipment_filters', pdps: 'equipment_filters', edps: 'equipment_filters',
  aps: 'equipment_filters', crit: 'equipment_filters', ar: 'equipment_filters',
  ev: 'equipment_filters', es: 'equipment_filters', block: 'equipment_filters',
  spirit: 'equipment_filters', rune_sockets: 'equipment_filters',
};
const PROP_ORDER = ['quality', 'dps', 'pdps', 'edps', 'crit', 'aps', 'ar', 'ev', 'es', 'block',
  'spirit', 'rune_sockets', 'ilvl', 'lvl'];
// Kept as whole values by every mode: a level or socket count can't be "90%".
const PROP_EXACT = new Set(['ilvl', 'lvl', 'rune_sockets', 'quality']);

// ---- loaded trade data ----

let statsIndex = null; // "type|normalised text" -> [entry, ...]
let baseTypes = []; // longest first
let baseTypeSet = new Set();
let uniques = [];
let staticMap = new Map(); // id -> { text, image }
let loading = null;
let imageHost = IMAGE_HOST;
let imageHostLoad = null;

// An origin a picture may come from: https, or plain http on the loopback
// interface (a test build's stand-in); no path, no user.
function pictureOrigin(text) {
  let u;
  try {
    u = new URL(String(text));
  } catch (_) {
    return null;
  }
  if (u.username || u.password || (u.pathname !== '/' && u.pathname !== '') || u.search || u.hash) return null;
  if (u.protocol === 'https:') return u.origin;
  if (u.protocol === 'http:' && (u.hostname === '127.0.0.1' || u.hostname === 'localhost' || u.hostname === '[::1]')) return u.origin;
  return null;
}

export function loadImageHost() {
  if (!imageHostLoad) {
    imageHostLoad = windowOp('image_host').then((v) => {
      const origin = pictureOrigin(v);
      if (origin) imageHost = origin;
    }, () => {});
  }
  return imageHostLoad;
}

// The address of a picture path of the publisher's picture host, joined as a
// path: it must begin with one "/" and may not lead to another host; null
// otherwise.
export function imageUrl(path) {
  if (typeof path !== 'string' || !path.startsWith('/') || path.startsWith('//') || path.includes('\\')) return null;
  let u;
  try {
    u = new URL(imageHost + path);
  } catch (_) {
    return null;
  }
  return u.origin === imageHost && !u.username && !u.password ? u.href : null;
}

// A full picture address from an answer (a currency icon) when it lies on the
// picture host or on one of `more` origins; null otherwise.
export function pictureUrl(address, more = []) {
  if (typeof address !== 'string' || !address) return null;
  let u;
  try {
    u = new URL(address);
  } catch (_) {
    return null;
  }
  if (u.username || u.password) return null;
  const allowed = [imageHost, ...more.map(pictureOrigin).filter(Boolean)];
  return allowed.includes(u.origin) && (u.protocol === 'https:' || u.protocol === 'http:') ? u.href : null;
}

const NUM = /[+-]?\d+(?:\.\d+)?/g;
const RANGE = /\(-?\d+(?:\.\d+)?--?\d+(?:\.\d+)?\)/g;
const VALUE_RANGE = /([+-]?\d+(?:\.\d+)?)\((-?\d+(?:\.\d+)?)-(-?\d+(?:\.\d+)?)\)/g;

function entriesOf(doc) {
  const out = [];
  const groups = doc && Array.isArray(doc.result) ? doc.result : [];
  for (const g of groups) {
    if (g && Array.isArray(g.entries)) for (const e of g.entries) if (e && typeof e === 'object') out.push(e);
  }
  return out;
}

export function loadTradeData() {
  if (!loading) {
    loading = (async () => {
      const [stats, items, statics] = await Promise.all([
        invoke('trade_data', { kind: 'stats' }),
        invoke('trade_data', { kind: 'items' }),
        invoke('trade_data', { kind: 'static' }).catch(() => ({ result: [] })),
        loadImageHost(),
      ]);
      // Build everything aside first so a bad document leaves the old indexes.
      const nextStatic = new Map();
      for (const e of entriesOf(statics)) {
        if (typeof e.id === 'string' && typeof e.image === 'string' && e.image) {
          // A path that would leave the picture host keeps the name, not the picture.
          const image = imageUrl(e.image);
          nextStatic.set(e.id, { text: typeof e.text === 'string' ? e.text : e.id, ...(image ? { image } : {}) });
        }
      }
      const nextStats = new Map();
      for (const e of entriesOf(stats)) {
        if (typeof e.id !== 'string' || typeof e.text !== 'string' || typeof e.type !== 'string') continue;
        const key = e.type + '|' + normalizeStatText(e.text);
        const list = nextStats.get(key);
        if (list) list.push(e);
        else nextStats.set(key, [e]);
      }
      const nextUniques = [];
      const seen = new Set();
      const bases = [];
      for (const e of entriesOf(items)) {
        if (e.flags && e.flags.unique === true && typeof e.name === 'string' && e.name) {
          nextUniques.push(e);
          continue;
        }
        if (typeof e.type === 'string' && e.type && !seen.has(e.type)) {
          seen.add(e.type);
          bases.push(e.type);
        }
      }
      // Array.prototype.sort is stable: equal lengths keep their first-seen order.
      bases.sort((a, b) => b.length - a.length);
      staticMap = nextStatic;
      statsIndex = nextStats;
      uniques = nextUniques;
      baseTypes = bases;
      baseTypeSet = seen;
    })().catch((e) => {
      loading = null;
      throw e;
    });
  }
  return loading;
}

// ---- text helpers ----

export function stripMarkup(text) {
  return String(text)
    .replace(/\[([^\]|]*)\|([^\]]*)\]/g, '$2')
    .replace(/\[([^\]]*)\]/g, '$1');
}

const deleteRanges = (t) => t.replace(RANGE, '');

export function normalizeStatText(text) {
  return deleteRanges(stripMarkup(text))
    .replace(NUM, '#')
    .replace(/\+#/g, '#')
    .replace(/\s+/g, ' ')
    .trim()
    .toLowerCase();
}

export function rollPercent(text) {
  let sum = 0;
  let n = 0;
  for (const m of String(text).matchAll(VALUE_RANGE)) {
    const v = parseFloat(m[1]);
    const a = parseFloat(m[2]);
    const b = parseFloat(m[3]);
    const lo = Math.min(a, b);
    const hi = Math.max(a, b);
    const r = hi === lo ? 1 : Math.min(1, Math.max(0, (v - lo) / (hi - lo)));
    sum += r;
    n++;
  }
  return n ? sum / n : undefined;
}

function meanValue(text) {
  const nums = deleteRanges(stripMarkup(text)).match(NUM);
  if (!nums) return undefined;
  let s = 0;
  for (const x of nums) s += parseFloat(x);
  return s / nums.length;
}

export function matchStat(text, kind) {
  if (!statsIndex) return undefined;
  const value = meanValue(text);
  const kinds = kind === 'explicit' ? ['explicit'] : [kind, 'explicit'];
  const norm = normalizeStatText(text);
  const reduced = /reduced/i.test(text) ? normalizeStatText(String(text).replace(/reduced/i, 'increased')) : null;
  for (const k of kinds) {
    const hit = statsIndex.get(k + '|' + norm);
    if (hit) return { statId: hit[0].id, value };
    if (reduced !== null) {
      const inc = statsIndex.get(k + '|' + reduced);
      if (inc) return { statId: inc[0].id, value: value === undefined ? undefined : -value };
    }
  }
  return undefined;
}

// ---- item text parser ----

const PROPERTY_LINE = new RegExp(
  '^(?:' +
    ['Requires', 'Item Level', 'Quality', 'Sockets', 'Stack Size', 'Level', 'Experience', 'Armour', 'Evasion',
      'Energy Shield', 'Block', 'Physical Damage', 'Elemental Damage', 'Fire Damage', 'Cold Damage',
      'Lightning Damage', 'Chaos Damage', 'Critical', 'Attacks per Second', 'Reload Time', 'Spirit',
      'Charm Slots', 'Waystone Tier', 'Map Tier', 'Item Quantity', 'Item Rarity', 'Monster Pack Size',
      'Revives Available', 'Limited to', 'Radius', 'Note', 'Price', 'Grants Skill', 'Lasts', 'Consumes',
      'Currently has', 'Can be used', 'Right click', 'Place into', 'Travel to', 'Mirrored', 'Split',
      'Unmodifiable'].join('|') +
    ')\\b',
  'i',
);
const N = '(\\d+(?:\\.\\d+)?)';
const PAIR = new RegExp(N + '-' + N);
const PAIRS = new RegExp(N + '-' + N, 'g');
const KIND_ENDING = /\s\((implicit|rune|enchant|crafted|fractured|desecrated)\)$/i;

const avgPair = (m) => (parseFloat(m[1]) + parseFloat(m[2])) / 2;

// Two decimals, halves up, without 1.005 turning into 1.00 through binary noise.
function round2(x) {
  return Math.round(parseFloat((x * 100).toPrecision(12))) / 100;
}

function headerKind(line) {
  if (/implicit/i.test(line)) return 'implicit';
  if (/rune/i.test(line)) return 'rune';
  if (/desecrated/i.test(line)) return 'desecrated';
  return 'explicit';
}

function headerTier(line, kind) {
  const m = /(prefix|suffix)[^(]*\(Tier: (\d+)\)/i.exec(line);
  if (m) return m[1][0].toUpperCase() + m[2];
  return kind === 'implicit' ? 'I' : undefined;
}

function isModLine(line, afterHeader) {
  if (PROPERTY_LINE.test(line)) return false;
  if (!/\d/.test(line) && !afterHeader) return false;
  if (line.endsWith(':') || line.length >= 160) return false;
  return !/^(?:\(|Unidentified|Modifiable|Corrupted)/.test(line);
}

// The game's item texts are a few kilobytes with lines far shorter than
// these. Anything past them is no item's: it is cut (the text) or skipped
// (a line) before any pattern reads it, so no pattern ever runs over more.
const MAX_ITEM_TEXT = 32 * 1024;
const MAX_ITEM_LINE = 500;

export function parseItemText(text) {
  const sections = [];
  let cur = [];
  for (const raw of String(text).slice(0, MAX_ITEM_TEXT).replace(/\r/g, '').split('\n')) {
    if (raw.length > MAX_ITEM_LINE) continue;
    if (/^-{4,}$/.test(raw)) {
      sections.push(cur);
      cur = [];
      continue;
    }
    const line = raw.trim();
    if (line) cur.push(line);
  }
  sections.push(cur);

  const head = sections[0];
  const classLine = head.find((l) => l.startsWith('Item Class:'));
  const rarityLine = head.find((l) => l.startsWith('Rarity:'));
  if (rarityLine === undefined) return undefined;
  const item = {
    itemClass: classLine ? classLine.slice('Item Class:'.length).trim() : '',
    rarity: rarityLine.slice('Rarity:'.length).trim(),
    name: undefined,
    baseType: '',
    ilvl: undefined,
    reqLevel: undefined,
    corrupted: false,
    unidentified: false,
    mods: [],
    props: [],
  };
  const rest = head.filter((l) => !l.startsWith('Item Class:') && !l.startsWith('Rarity:'));
  if (rest.length >= 2) {
    item.name = rest[0];
    item.baseType = rest[1];
  } else if (rest.length === 1) {
    item.baseType = rest[0];
  }
  if (item.rarity === 'Magic' && baseTypes.length) {
    const line = item.baseType;
    const hit = baseTypes.find((b) => line.includes(b));
    if (hit) item.baseType = hit;
  }
  if (item.baseType.startsWith('Superior ')) item.baseType = item.baseType.slice('Superior '.length);

  const found = {};
  let phys = 0;
  let ele = 0;
  let chaos = 0;
  let m;
  for (let s = 1; s < sections.length; s++) {
    let kind;
    let tier;
    for (const line of sections[s]) {
      if ((m = /^Item Level: (\d+)/.exec(line))) item.ilvl = parseInt(m[1], 10);
      else if ((m = /^Quality(?: \([^)]*\))?: \+?(\d+)%/.exec(line))) found.quality = parseInt(m[1], 10);
      else if (line.startsWith('Physical Damage: ') && (m = PAIR.exec(line.slice(17)))) phys += avgPair(m);
      else if (/^(?:Elemental|Fire|Cold|Lightning) Damage: /.test(line)) {
        for (const p of line.slice(line.indexOf(': ') + 2).matchAll(PAIRS)) ele += avgPair(p);
      } else if (line.startsWith('Chaos Damage: ') && (m = PAIR.exec(line.slice(14)))) chaos += avgPair(m);
      else if ((m = /^Attacks per Second: ([+-]?\d+(?:\.\d+)?)/.exec(line))) found.aps = parseFloat(m[1]);
      else if ((m = /^Critical (?:Hit|Strike) Chance: ([\d.]+)%/.exec(line)) && Number.isFinite(parseFloat(m[1]))) {
        found.crit = parseFloat(m[1]);
      } else if ((m = /^Armour: (\d+)/.exec(line))) found.ar = parseInt(m[1], 10);
      else if ((m = /^Evasion(?: Rating)?: (\d+)/.exec(line))) found.ev = parseInt(m[1], 10);
      else if ((m = /^Energy Shield: (\d+)/.exec(line))) found.es = parseInt(m[1], 10);
      else if ((m = /^Block [Cc]hance: (\d+)/.exec(line))) found.block = parseInt(m[1], 10);
      else if ((m = /^Spirit: (\d+)/.exec(line))) found.spirit = parseInt(m[1], 10);
      else if ((m = /^(?:Rune )?Sockets: (.*)$/.exec(line))) {
        found.rune_sockets = /^\d+$/.test(m[1]) ? parseInt(m[1], 10) : (m[1].match(/S/g) || []).length;
      } else if ((m = /^Requires:? .*?Level:? (\d+)/.exec(line))) item.reqLevel = parseInt(m[1], 10);
      else if (line.startsWith('Stack Size: ')) continue;
      else if (line === 'Corrupted') item.corrupted = true;
      else if (line === 'Unidentified') item.unidentified = true;
      else if (line.startsWith('{')) {
        kind = headerKind(line);
        tier = headerTier(line, kind);
      } else if (isModLine(line, kind !== undefined)) {
        item.mods.push(parseMod(line, kind, tier));
      }
    }
  }

  const aps = found.aps;
  if (aps !== undefined && phys + ele + chaos > 0) {
    found.pdps = round2(phys * aps);
    found.edps = round2(ele * aps);
    found.dps = round2((phys + ele + chaos) * aps);
  }
  if (item.ilvl) found.ilvl = item.ilvl;
  if (item.reqLevel) found.lvl = item.reqLevel;
  const ilvlOn = item.rarity === 'Normal' && item.mods.length === 0;
  for (const key of PROP_ORDER) {
    const v = found[key];
    if (v === undefined) continue;
    if (v === 0 && key !== 'quality' && key !== 'rune_sockets') continue;
    item.props.push({ key, value: v, enabled: key === 'ilvl' && ilvlOn, min: undefined, max: undefined });
  }
  if (item.rarity !== 'Unique') {
    let n = 0;
    for (const mod of item.mods) {
      if (n >= 6) break;
      if (mod.statId !== undefined) {
        mod.enabled = true;
        n++;
      }
    }
  }
  applyMode(item, 'm90');
  return item;
}

function parseMod(line, headerKindNow, tier) {
  let kind = headerKindNow || 'explicit';
  let body = line;
  const end = KIND_ENDING.exec(line);
  if (end) {
    kind = end[1].toLowerCase();
    body = line.slice(0, end.index);
  }
  const stripped = stripMarkup(body);
  const hit = matchStat(body, kind);
  return {
    text: deleteRanges(stripped),
    kind,
    value: hit ? hit.value : undefined,
    statId: hit ? hit.statId : undefined,
    enabled: false,
    tier,
    roll: rollPercent(stripped),
    min: undefined,
    max: undefined,
  };
}

// ---- search bounds and queries ----

const roundHalfUp = (x) => Math.floor(x + 0.5);

export function applyMode(item, mode) {
  const f = MODE_FACTOR[mode] ?? 0.9;
  for (const mod of item.mods) {
    const v = mod.value;
    mod.min = undefined;
    mod.max = undefined;
    if (typeof v !== 'number' || !Number.isFinite(v)) continue;
    const whole = Number.isInteger(v);
    if (v >= 0) mod.min = whole ? roundHalfUp(v * f) : Math.floor(v * f * 10) / 10;
    else mod.max = whole ? roundHalfUp(v * f) : Math.ceil(v * f * 10) / 10;
  }
  for (const p of item.props) {
    p.max = undefined;
    p.min = PROP_EXACT.has(p.key) ? p.value : round2(Math.floor(p.value * f * 100) / 100);
  }
  return item;
}

const present = (x) => typeof x === 'number' && Number.isFinite(x);

function bounds(o) {
  const b = {};
  if (present(o.min)) b.min = o.min;
  if (present(o.max)) b.max = o.max;
  return b;
}

export function buildQuery(item, options) {
  const query = { status: { option: options.sale } };
  const filters = {};
  const trade = {};
  if (options.currency) trade.price = { option: options.currency };
  if (options.listed) trade.indexed = { option: options.listed };
  if (Object.keys(trade).length) filters.trade_filters = { filters: trade };

  if (item.rarity === 'Unique' && item.name && !item.unidentified) {
    query.name = item.name;
    query.type = item.baseType;
  } else {
    query.type = item.baseType;
    if (!['Currency', 'Gem', 'Divination Card', 'Unique'].includes(item.rarity)) {
      const option = item.rarity === 'Normal' ? 'normal' : item.rarity === 'Magic' ? 'magic' : 'nonunique';
      filters.type_filters = { filters: { rarity: { option } } };
    }
  }

  const stats = item.mods
    .filter((m) => m.enabled && m.statId !== undefined)
    .map((m) => ({ id: m.statId, value: bounds(m), disabled: false }));
  if (stats.length) query.stats = [{ type: 'and', filters: stats }];

  for (const p of item.props) {
    if (!p.enabled) continue;
    const group = PROP_GROUP[p.key];
    if (!group) continue;
    if (!filters[group]) filters[group] = { filters: {} };
    filters[group].filters[p.key] = bounds(p);
  }
  if (item.corrupted) filters.misc_filters = { filters: { corrupted: { option: 'true' } } };
  if (Object.keys(filters).length) query.filters = filters;
  return { query, sort: { price: 'asc' } };
}

// ---- search and listings ----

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

// ---- text for the game's chat ----

// What could end a chat line and start another, or turn text around as it is
// shown: control characters, line and paragraph separators, bidi controls,
// and halves of a character.
const CHAT_UNSAFE = new RegExp('[\\u0000-\\u001f\\u007f-\\u009f\\u2028\\u2029\\u061c\\u200e\\u200f\\u202a-\\u202e\\u2066-\\u2069]'
  + '|[\\ud800-\\udbff](?![\\udc00-\\udfff])|(?<![\\ud800-\\udbff])[\\udc00-\\udfff]', 'g');

export function chatText(text) {
  return String(text ?? '').replace(CHAT_UNSAFE, '');
}

// A character name as the game's chat takes one after "@": no white space,
// no "@" or "/".
const CHARACTER_NAME = /^[^\s@/]{1,64}$/u;

export function isCharacterName(text) {
  return typeof text === 'string' && CHARACTER_NAME.test(text);
}

// The whisper of a listing as the chat may take it: one line addressed to
// the seller the card shows; null when it is addressed to anyone else.
export function whisperTo(seller, whisper) {
  if (typeof whisper !== 'string' || !isCharacterName(seller)) return null;
  const line = chatText(whisper).trim();
  return line.startsWith(`@${seller} `) && line.length > seller.length + 2 ? line : null;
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

function currencyName(id) {
  const s = staticMap.get(id);
  if (s && s.text) return s.text;
  return Object.hasOwn(SHORT_CURRENCY, id) ? SHORT_CURRENCY[id] : String(id);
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

// ---- leagues ----

function storedLeague() {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage.getItem('league');
  } catch (_) {
    return null;
  }
}

export async function defaultLeague() {
  const stored = storedLeague();
  if (stored) return stored;
  let doc;
  try {
    doc = await invoke('trade_data', { kind: 'leagues' });
  } catch (_) {
    return 'Standard';
  }
  const ids = leagueIds(doc);
  const league = ids.find((id) => id !== 'Standard' && id !== 'Hardcore' && !id.startsWith('HC ') && !id.includes('Hardcore')) || 'Standard';
  try {
    if (typeof localStorage !== 'undefined') localStorage.setItem('league', league);
  } catch (_) {
    // Not stored: the next check asks again.
  }
  return league;
}

function leagueIds(doc) {
  const list = doc && Array.isArray(doc.result) ? doc.result : [];
  return list.filter((l) => l && typeof l.id === 'string').map((l) => l.id);
}

export async function leagueList() {
  return leagueIds(await invoke('trade_data', { kind: 'leagues' }));
}

// ---- messages and display ----

export function tradeErrorText(err) {
  const text = typeof err === 'string' ? err : String(err && err.message !== undefined ? err.message : err);
  if (text.startsWith('rate_limited:')) return { key: 'rateLimited', values: { s: text.split(':')[1] } };
  if (text.startsWith('network')) return { key: 'tradeNetwork', values: {} };
  // The parser's own words mean nothing to a player.
  if (text.startsWith('bad_response')) return { key: 'tradeBadResponse', values: {} };
  return { key: 'tradeError', values: { e: text.slice(0, 120) } };
}

export function currencyHtml(amount, id) {
  const name = currencyName(id);
  const s = staticMap.get(id);
  if (s && s.image) {
    // data-name: what stands in for the picture when it cannot be loaded.
    return `<span class="cur" title="${escapeHtml(amount + ' ' + name)}">${escapeHtml(amount)}` +
      `<img src="${escapeHtml(s.image)}" alt="${escapeHtml(name)}" data-name="${escapeHtml(SHORT_CURRENCY[id] || name)}"></span>`;
  }
  return `<span class="cur" title="${escapeHtml(amount + ' ' + name)}">${escapeHtml(amount + ' ' + name)}</span>`;
}

// A currency picture that cannot be loaded (offline, a blocked image host)
// gives way to the currency's name. Answers whether `img` was one.
export function currencyPictureFailed(img) {
  if (!(img instanceof HTMLImageElement) || !img.parentElement || !img.parentElement.classList.contains('cur')) return false;
  img.replaceWith(document.createTextNode(` ${img.dataset.name || img.alt}`));
  return true;
}

export function priceHtml(price) {
  if (!price || price.amount === undefined || price.amount === null) return '—';
  return currencyHtml(price.amount, price.currency);
}

export function relativeTime(stamp, t) {
  const at = Date.parse(stamp);
  // An unreadable time stamp says nothing rather than "NaN d ago".
  if (!Number.isFinite(at)) return '';
  const s = Math.max(0, (Date.now() - at) / 1000);
  if (s < 60) return t('justNow');
  if (s < 3600) return t('minAgo', { n: Math.floor(s / 60) });
  if (s < 86400) return t('hourAgo', { n: Math.floor(s / 3600) });
  return t('dayAgo', { n: Math.floor(s / 86400) });
}

// ---- look-ups over the loaded data ----

export function itemNames() {
  const all = new Set([...uniques.map((u) => u.name), ...baseTypes]);
  return [...all].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

export function findUnique(name) {
  return uniques.find((u) => u.name === name);
}

export function isBaseType(text) {
  return baseTypeSet.has(text);
}

export function openUrl(url) {
  return bridgeOpenUrl(url);
}
