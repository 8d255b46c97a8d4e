// The currency market's rules that need no document: number and time
// formats, the favourites set, the list filter and the price chart's geometry.
// Figures use the web view's own locale, not the page's language.
import { escapeHtml } from '../html.js';

export const SNAPSHOT_TTL_MS = 600_000;
export const RANGES = [24, 168, 720];

// Chart frame in view-box units.
export const VIEW = { w: 860, h: 260 };
export const PLOT = { left: 56, right: 848, top: 14, bottom: 232 };
const PLOT_W = PLOT.right - PLOT.left;
const PLOT_H = PLOT.bottom - PLOT.top;

// A figure of the answer: a finite number, or a text of one; an array, an
// object or a boolean is none (Number() would read [] as 0).
const finite = (v) => (typeof v === 'number' && Number.isFinite(v))
  || (typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v)));

export function formatPrice(v, decimals = 2) {
  if (!finite(v)) return '—';
  const n = Number(v);
  if (n >= 1000) return Math.round(n).toLocaleString(undefined);
  if (n >= 10) return n.toLocaleString(undefined, { maximumFractionDigits: 1 });
  if (n >= 0.01) return n.toLocaleString(undefined, { maximumFractionDigits: decimals });
  // Two significant digits; JavaScript writes an exponent below one millionth.
  return n.toPrecision(2);
}

export function formatChange(v) {
  if (!finite(v)) return '<span class="muted">—</span>';
  const n = Number(v);
  const cls = n > 0 ? 'cm-chg up' : n < 0 ? 'cm-chg down' : 'cm-chg';
  return `<span class="${cls}">${n > 0 ? '+' : ''}${n.toFixed(1)}%</span>`;
}

export function formatHour(seconds) {
  if (!finite(seconds)) return '';
  return new Date(Number(seconds) * 1000).toLocaleString(undefined, {
    day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit',
  });
}

export function formatVolume(v) {
  return finite(v) ? Number(v).toLocaleString(undefined) : '—';
}

export function readFavourites(storage = globalThis.localStorage) {
  try {
    const v = JSON.parse(storage.getItem('cmFavs') || '[]');
    return new Set(Array.isArray(v) ? v.filter((x) => typeof x === 'string') : []);
  } catch (_) {
    return new Set();
  }
}

export function writeFavourites(set, storage = globalThis.localStorage) {
  try {
    storage.setItem('cmFavs', JSON.stringify([...set]));
  } catch (_) { /* not stored */ }
}

export function visibleItems(items, { query, favouritesOnly, favourites }) {
  const q = String(query ?? '').trim().toLowerCase();
  return items.filter((it) => (!favouritesOnly || favourites.has(it.item))
    && (!q || String(it.name ?? '').toLowerCase().includes(q)));
}

// The points a chart draws: a price and enough trades.
export function usablePoints(points) {
  return (Array.isArray(points) ? points : [])
    .filter((p) => p && finite(p.ex) && finite(p.hour) && p.low !== true);
}

const one = (v) => (Math.round(v * 10) / 10).toFixed(1);

function timeLabel(seconds, hours) {
  const d = new Date(seconds * 1000);
  return hours <= 24
    ? d.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' })
    : d.toLocaleDateString(undefined, { day: '2-digit', month: '2-digit' });
}

// Scales, paths and labels of a chart over at least two usable points.
export function chartGeometry(usable, hours) {
  // One pass, not Math.min(...list): a long history is more arguments than
  // a call takes.
  let t0 = Infinity;
  let t1 = -Infinity;
  let lo = Infinity;
  let hi = -Infinity;
  for (const p of usable) {
    const h = Number(p.hour);
    const ex = Number(p.ex);
    if (h < t0) t0 = h;
    if (h > t1) t1 = h;
    if (ex < lo) lo = ex;
    if (ex > hi) hi = ex;
  }
  if (lo === hi) {
    lo *= 0.95;
    hi *= 1.05;
  }
  const pad = (hi - lo) / 10;
  lo = Math.max(0, lo - pad);
  hi += pad;
  // A flat zero line or a single hour still gets a frame to draw in.
  const span = hi - lo > 0 ? hi - lo : 1;
  const tspan = t1 - t0 > 0 ? t1 - t0 : 1;
  const x = (h) => PLOT.left + ((h - t0) / tspan) * PLOT_W;
  const y = (p) => PLOT.top + (1 - (p - lo) / span) * PLOT_H;
  const pts = usable.map((p) => [x(Number(p.hour)), y(Number(p.ex))]);
  const line = pts.map(([px, py], i) => `${i ? 'L' : 'M'}${one(px)},${one(py)}`).join('');
  const area = `${line}L${one(x(t1))},${one(PLOT.bottom)}L${one(x(t0))},${one(PLOT.bottom)}Z`;
  const grid = [0, 0.25, 0.5, 0.75, 1].map((f) => {
    const price = lo + f * span;
    return { price, y: y(price), label: formatPrice(price, 2) };
  });
  const labels = [[t0, 'start'], [t0 + (t1 - t0) / 2, 'middle'], [t1, 'end']]
    .map(([h, anchor]) => ({ x: x(h), anchor, text: timeLabel(h, hours) }));
  return { t0, t1, lo, hi, span, tspan, x, y, pts, line, area, grid, labels };
}

// The usable point nearest to an hour; the first one wins a tie.
export function nearestPoint(usable, hour) {
  let best = -1;
  let dist = Infinity;
  usable.forEach((p, i) => {
    const d = Math.abs(Number(p.hour) - hour);
    if (d < dist) {
      dist = d;
      best = i;
    }
  });
  return best;
}

export function chartSvg(geo, name) {
  const parts = [];
  for (const g of geo.grid) {
    parts.push(`<line class="grid" x1="${PLOT.left}" x2="${PLOT.right}" y1="${one(g.y)}" y2="${one(g.y)}"></line>`,
      `<text class="lbl" x="48" y="${one(g.y + 4)}" text-anchor="end">${escapeHtml(g.label)}</text>`);
  }
  for (const l of geo.labels) {
    parts.push(`<text class="lbl" x="${one(l.x)}" y="252" text-anchor="${l.anchor}">${escapeHtml(l.text)}</text>`);
  }
  parts.push(`<path class="area" d="${geo.area}"></path>`, `<path class="line" d="${geo.line}"></path>`,
    `<line class="hover-line" x1="0" x2="0" y1="${PLOT.top}" y2="${PLOT.bottom}" visibility="hidden"></line>`,
    '<circle class="hover-dot" cx="0" cy="0" r="4" visibility="hidden"></circle>');
  return `<svg class="cm-svg" viewBox="0 0 ${VIEW.w} ${VIEW.h}" role="img" aria-label="${escapeHtml(name)}"`
    + ` xmlns="http://www.w3.org/2000/svg">${parts.join('')}</svg>`;
}
