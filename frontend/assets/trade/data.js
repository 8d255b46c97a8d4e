// The trade site's documents the pages work from (stats, items, static
// entries such as currencies), loaded once through the native side, and the
// look-ups over them.
import { invoke } from '../bridge.js';
import { loadImageHost, imageUrl } from './hosts.js';
import { normalizeStatText, meanValue } from './stat-text.js';

// An id from an answer is looked up only among these own keys.
export const SHORT_CURRENCY = {
  exalted: 'Exalted', divine: 'Divine', chaos: 'Chaos', regal: 'Regal', alch: 'Alchemy',
  annul: 'Annulment', vaal: 'Vaal', transmute: 'Transmutation', aug: 'Augmentation',
  chance: 'Chance', mirror: 'Mirror',
};

let statsIndex = null; // "type|normalised text" -> [entry, ...]
let baseTypes = []; // longest first
let baseTypeSet = new Set();
let uniques = [];
let staticMap = new Map(); // id -> { text, image }
let loading = null;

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

// The longest known base type within `line` (a magic item's name wraps its
// base in affixes); undefined when none is, or nothing is loaded.
export function baseTypeIn(line) {
  return baseTypes.find((b) => line.includes(b));
}

export function currencyName(id) {
  const s = staticMap.get(id);
  if (s && s.text) return s.text;
  return Object.hasOwn(SHORT_CURRENCY, id) ? SHORT_CURRENCY[id] : String(id);
}

// The picture of a static entry (a currency) on the picture host; undefined
// when it has none.
export function staticImage(id) {
  const s = staticMap.get(id);
  return s ? s.image : undefined;
}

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
