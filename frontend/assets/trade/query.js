// The trade search for a parsed item: the bounds each search mode sets on
// its values, and the query the trade site takes.
export const MODES = ['exact', 'm90', 'm80', 'm70'];
export const SALES = ['securable', 'available', 'online', 'any'];
export const CURRENCIES = ['', 'exalted', 'divine', 'chaos'];
export const LISTED = ['', '1day', '3days', '1week', '2weeks', '1month'];

const MODE_FACTOR = { exact: 1, m90: 0.9, m80: 0.8, m70: 0.7 };

const PROP_GROUP = {
  quality: 'type_filters', ilvl: 'type_filters', lvl: 'req_filters',
  dps: 'equipment_filters', pdps: 'equipment_filters', edps: 'equipment_filters',
  aps: 'equipment_filters', crit: 'equipment_filters', ar: 'equipment_filters',
  ev: 'equipment_filters', es: 'equipment_filters', block: 'equipment_filters',
  spirit: 'equipment_filters', rune_sockets: 'equipment_filters',
};
// Kept as whole values by every mode: a level or socket count can't be "90%".
const PROP_EXACT = new Set(['ilvl', 'lvl', 'rune_sockets', 'quality']);

// Two decimals, halves up, without 1.005 turning into 1.00 through binary noise.
export function round2(x) {
  return Math.round(parseFloat((x * 100).toPrecision(12))) / 100;
}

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
