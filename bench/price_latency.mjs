// Time from the evaluate hotkey to the listings drawn in the price window,
// against the loopback trade API, with the stand-in game copying the item
// 30 ms after the copy keystroke (as the game does), broken down by where
// it goes. Needs the build against the loopback servers (./dev test makes
// it as build-mock). Goal: 100 ms from the key to the listings.
//   MORVI_BUILD=build MORVI_MOCK_BUILD=build-mock MORVI_MOCK_PORT=27291 node bench/price_latency.mjs   (RUNS=8)
import { sleep, until, xdotool } from '../tests/e2e/harness.mjs';
import { withPriceScene } from '../tests/e2e/price_scene.mjs';
import { texts } from '../tests/pages/trade2-fixtures.mjs';
import { median } from './tree.mjs';

const RUNS = Number(process.env.RUNS || 8);
// The stand-in's search limit is five in ten seconds.
const SPACING_MS = 2600;

// In the price page: when the item event came, when the rows were put in
// the page and when the first frame with them was drawn (the frame's
// callbacks run while the window is shown; the task after them comes once
// the frame is handed on).
const WATCH = `(() => {
  window.__lat = {};
  import('/assets/bridge.js').then((m) => m.listen('evaluate-item', () => { window.__lat.item = Date.now(); }));
  const o = new MutationObserver(() => {
    const lat = window.__lat;
    if (lat.rows || document.querySelectorAll('.lrows .lrow').length !== 15) return;
    lat.rows = Date.now();
    requestAnimationFrame(() => {
      const c = new MessageChannel();
      c.port1.onmessage = () => { if (window.__lat === lat) lat.drawn = Date.now(); };
      c.port2.postMessage(null);
    });
  });
  o.observe(document.body, { childList: true, subtree: true });
  return 1;
})()`;

const rows = { total: [], tool: [], keystroke: [], copy: [], item: [], search: [], fetch: [], put: [], drawn: [] };
await withPriceScene({ total: 15, item: texts.rare, game: { delayMs: 30 } }, async ({ app, game, mock }) => {
  await app.evaluate('price.html', WATCH);
  xdotool(app.display, 'mousemove', '700', '300');
  for (let i = 0; i < RUNS + 1; i++) {
    await app.evaluate('price.html', 'window.__lat = {}, 1');
    const seen = mock.seen.length;
    const copiedBefore = game.lines.filter((l) => 'copied' in l).length;
    const linesBefore = game.lines.length;
    const t0 = Date.now();
    xdotool(app.display, 'key', 'alt+e');
    const lat = await until('listings drawn', async () => {
      const v = await app.evaluate('price.html', 'JSON.stringify(window.__lat)');
      const o = JSON.parse(v);
      return o.drawn ? o : null;
    }, 15000);
    const copied = game.lines.filter((l) => 'copied' in l);
    const copyAt = copied.length > copiedBefore && copied[copied.length - 1].at ? copied[copied.length - 1].at : null;
    const keystroke = game.lines.slice(linesBefore).find((l) => l.ctrl && (l.key === 'c' || l.key === 'C'));
    const requests = mock.seen.slice(seen);
    const search = requests.find((r) => r.path.includes('/search/'));
    const fetch = requests.find((r) => r.path.includes('/fetch/'));
    // What starting xdotool itself takes is in every figure from the key.
    const s0 = Date.now();
    xdotool(app.display, 'sleep', '0');
    const tool = Date.now() - s0;
    if (i > 0) { // the first check also loads the trade data
      rows.tool.push(tool);
      rows.total.push(lat.drawn - t0);
      if (keystroke) rows.keystroke.push(keystroke.at - t0);
      if (copyAt) rows.copy.push(copyAt - t0);
      rows.item.push(lat.item - t0);
      if (search) rows.search.push(search.at - lat.item);
      if (search && fetch) rows.fetch.push(fetch.at - search.at);
      if (fetch) rows.put.push(lat.rows - fetch.at);
      rows.drawn.push(lat.drawn - lat.rows);
    }
    xdotool(app.display, 'keydown', 'Escape', 'sleep', '0.1', 'keyup', 'Escape');
    await until('closed', async () => (await app.evaluate('price.html', 'document.visibilityState')) === 'hidden');
    await sleep(Math.max(0, SPACING_MS - (Date.now() - t0)));
  }
});
const f = (v) => (v.length ? `${median(v).toFixed(0).padStart(5)} ms  (${Math.min(...v)}–${Math.max(...v)}, ${v.length} checks)` : '    —');
console.log('price check on loopback, median (min–max); goal: key → listings at most 100 ms');
console.log(`  key → listings drawn          ${f(rows.total)}`);
console.log(`  of it, starting xdotool     ${f(rows.tool)}   (the press itself comes after it)`);
console.log(`  key → the copy keystroke      ${f(rows.keystroke)}   (as the game reads it)`);
console.log(`  key → the game's copy         ${f(rows.copy)}   (the stand-in copies 30 ms after the keystroke)`);
console.log(`  key → item event in the page  ${f(rows.item)}`);
console.log(`  item event → search sent      ${f(rows.search)}`);
console.log(`  search sent → fetch sent      ${f(rows.fetch)}`);
console.log(`  fetch sent → rows in the page ${f(rows.put)}`);
console.log(`  rows in the page → drawn      ${f(rows.drawn)}`);
