// Reading the words and numbers of a modifier line: the game's markup taken
// out, the text a stat is known by, and where a value sits in its range.
const NUM = /[+-]?\d+(?:\.\d+)?/g;
const RANGE = /\(-?\d+(?:\.\d+)?--?\d+(?:\.\d+)?\)/g;
const VALUE_RANGE = /([+-]?\d+(?:\.\d+)?)\((-?\d+(?:\.\d+)?)-(-?\d+(?:\.\d+)?)\)/g;

export function stripMarkup(text) {
  return String(text)
    .replace(/\[([^\]|]*)\|([^\]]*)\]/g, '$2')
    .replace(/\[([^\]]*)\]/g, '$1');
}

// The "(8-12)" ranges that the advanced copy puts after each value.
export const deleteRanges = (t) => t.replace(RANGE, '');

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

export function meanValue(text) {
  const nums = deleteRanges(stripMarkup(text)).match(NUM);
  if (!nums) return undefined;
  let s = 0;
  for (const x of nums) s += parseFloat(x);
  return s / nums.length;
}
