// The calculators' arithmetic: damage per second, resistances, currency
// conversion, and reading weapon lines from the game's item text. Pure, so
// node tests import it.

export const DASH = '—';
export const DEFAULT_CAP = 75;
export const CURRENCIES = [
  { id: 'divine', name: 'Divine Orb' },
  { id: 'exalted', name: 'Exalted Orb' },
  { id: 'chaos', name: 'Chaos Orb' },
];
export const RESISTANCES = ['fire', 'cold', 'lightning', 'chaos'];

// Halves round upward; the locale (the web view's own when none is given)
// writes group separators and at most one decimal.
export function formatOneDecimal(v, locale) {
  const r = Math.floor(v * 10 + 0.5) / 10;
  return (r === 0 ? 0 : r).toLocaleString(locale, { maximumFractionDigits: 1 });
}

// A decimal written with a point or (first) comma; NaN when it is not one.
export function readNumber(text) {
  const s = String(text ?? '').trim().replace(',', '.');
  if (s === '') return NaN;
  return Number(s);
}

const RANGE = /(\d+(?:[.,]\d+)?) *[-–] *(\d+(?:[.,]\d+)?)/g;
const num = (s) => Number(s.replace(',', '.'));

// Sum of the midpoints of every "low-high" range in the text; null when none.
export function sumRangeAverages(text) {
  let sum = null;
  for (const m of String(text ?? '').matchAll(RANGE)) sum = (sum ?? 0) + (num(m[1]) + num(m[2])) / 2;
  return sum;
}

export function usableAps(text) {
  const aps = readNumber(text);
  return aps > 0 && aps < 20 ? aps : null;
}

// { pdps, edps, cdps, total } as display texts.
export function weaponDps({ phys, ele, chaos, aps }, locale) {
  const a = usableAps(aps);
  const sums = [phys, ele, chaos].map(sumRangeAverages);
  const show = (s) => (a === null || s === null ? DASH : formatOneDecimal(s * a, locale));
  const any = sums.some((s) => s !== null);
  return {
    pdps: show(sums[0]),
    edps: show(sums[1]),
    cdps: show(sums[2]),
    total: a === null || !any ? DASH : formatOneDecimal(sums.reduce((t, s) => t + (s ?? 0), 0) * a, locale),
  };
}

const intRanges = (rest) => (rest.match(/\d+-\d+/g) || []).join(', ');

// The four damage fields from the text the game copies for an item; null when
// the text holds none of them.
export function parseWeaponText(text) {
  let phys = '';
  let chaos = '';
  let aps = '';
  const ele = [];
  for (const raw of String(text ?? '').replace(/\r/g, '').split('\n')) {
    const line = raw.trim();
    let m;
    if (line.startsWith('Physical Damage: ')) {
      phys = intRanges(line.slice('Physical Damage: '.length));
    } else if ((m = /^(?:Elemental|Fire|Cold|Lightning) Damage: (.*)$/.exec(line))) {
      const r = intRanges(m[1]);
      if (r) ele.push(r);
    } else if (line.startsWith('Chaos Damage: ')) {
      chaos = intRanges(line.slice('Chaos Damage: '.length));
    } else if ((m = /^Attacks per Second: ([\d.]+)/.exec(line))) {
      aps = m[1];
    }
  }
  const fields = { phys, ele: ele.join(', '), chaos, aps };
  return Object.values(fields).some((v) => v !== '') ? fields : null;
}

// Differences of whole or one-decimal figures come out of binary floating
// point with a tail of noise (60.3 - 10.1); it is dropped, nothing else is.
const plain = (n) => String(Number(n.toPrecision(12)));

// One resistance row. diff is { key, n } for the translation, cls "good"/"bad".
export function resistanceRow({ total, cap, penalty }) {
  const t = String(total ?? '').trim() === '' ? NaN : readNumber(total);
  if (!Number.isFinite(t)) return { out: DASH, diff: null };
  const p = readNumber(penalty);
  const pen = Number.isFinite(p) ? p : 0;
  const c0 = readNumber(cap);
  const c = Number.isFinite(c0) && c0 !== 0 ? c0 : DEFAULT_CAP;
  const eff = t - pen;
  const d = eff - c;
  let diff;
  if (d > 0) diff = { key: 'resOver', n: plain(d), cls: 'good' };
  else if (d < 0) diff = { key: 'resMissing', n: plain(-d), cls: 'bad' };
  else diff = { key: 'resCapped', n: null, cls: 'good' };
  return { out: `${plain(Math.min(eff, c))}%`, diff };
}

// Value of one unit in Divine Orbs, or null when the rates do not tell it.
export function divineValue(id, rates) {
  if (id === 'divine') return 1;
  const r = rates && Number(rates[id]);
  return r && Number.isFinite(r) ? 1 / r : null;
}

// The two other currencies with the converted amount (a number or null).
export function convert(amountText, from, rates) {
  const a = readNumber(amountText);
  const amount = Number.isFinite(a) ? a : 0;
  const src = divineValue(from, rates);
  return CURRENCIES.filter((c) => c.id !== from).map((c) => {
    const dst = divineValue(c.id, rates);
    return { ...c, value: src === null || dst === null ? null : (src / dst) * amount };
  });
}

// The stored "calc" value as an object of input texts; anything else is empty.
export function parseCalcState(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v) ? v : {};
}
