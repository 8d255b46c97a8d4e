// Memory of the whole program (every process of its tree, each physical
// page counted once) after start and after 20 price checks, beside a bare
// Qt WebEngine program with five views. The price checks run against the
// loopback trade API with trade data of the live documents' size, so the
// price page builds its indexes as it does for a player.
//   MORVI_BUILD=build MORVI_MOCK_BUILD=build-mock MORVI_MOCK_PORT=... node bench/memory.mjs   (RUNS=3 CHECKS=20)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { sleep, startGame, startProgram, until, xdotool } from '../tests/e2e/harness.mjs';
import { startMockTrade } from '../tests/e2e/mock_trade.mjs';
import { texts, tradeData } from '../tests/pages/trade2-fixtures.mjs';
import { bareProgram, median, treeMemory } from './tree.mjs';

const RUNS = Number(process.env.RUNS || 3);
const CHECKS = Number(process.env.CHECKS || 20);
const mockBuild = process.env.MORVI_MOCK_BUILD;
if (!mockBuild) throw new Error('needs MORVI_MOCK_BUILD (a build against the loopback trade API)');
const PAGES = ['index.html', 'overlay.html', 'price.html', 'trade.html', 'toast.html'];

// The live documents hold some 12,000 stats, 3,000 item bases and 600
// static entries; the fixtures padded to that size.
function sized(kind) {
  const doc = JSON.parse(JSON.stringify(tradeData(kind)));
  const pad = { stats: 12000, items: 3000, static: 600 }[kind];
  if (!pad) return doc;
  const entries = Array.from({ length: pad }, (_, i) => ({
    stats: { id: `explicit.stat_${1000000 + i}`, text: `+#% to Padding Stat Number ${i} of the Documents`, type: 'explicit' },
    items: { type: `Padding Base Type ${i}`, text: `Padding Base Type ${i}` },
    static: { id: `pad-${i}`, text: `Padding Currency ${i}`, image: `/gen/image/pad${i}.png` },
  })[kind]);
  doc.result.push({ id: 'pad', label: 'Padding', entries });
  return doc;
}

const items = [texts.rare, texts.magic, texts.unique, texts.weapon, texts.armour];

async function priceChecks(app, game, itemFile) {
  let failed = 0;
  for (let i = 0; i < CHECKS; i++) {
    const started = Date.now();
    fs.writeFileSync(itemFile, items[i % items.length]);
    xdotool(app.display, 'mousemove', String(500 + (i % 5) * 100), '300');
    xdotool(app.display, 'keydown', 'alt+e', 'sleep', '0.12', 'keyup', 'alt+e');
    try {
      await until('price window shown', async () =>
        (await app.evaluate('price.html', 'document.visibilityState')) === 'visible', 8000);
      await until('listings', async () =>
        (await app.evaluate('price.html', "document.querySelectorAll('.lrows .lrow').length")) > 0, 12000);
    } catch (_) {
      failed++;
    }
    xdotool(app.display, 'keydown', 'Escape', 'sleep', '0.1', 'keyup', 'Escape');
    await until('price window hidden', async () =>
      (await app.evaluate('price.html', 'document.visibilityState')) === 'hidden', 8000).catch(() => {});
    // At most 15 searches a minute: one every 4.2 s stays inside the limit.
    await sleep(Math.max(0, 4200 - (Date.now() - started)));
  }
  return failed;
}

async function programRun() {
  const mock = await startMockTrade({ total: 15, data: sized });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvi-item-'));
  const itemFile = path.join(dir, 'item.txt');
  fs.writeFileSync(itemFile, items[0]);
  const app = await startProgram({ program: path.join(mockBuild, 'morvi-overlay') });
  let game;
  try {
    for (const p of PAGES) await app.waitForPage(p);
    game = await startGame(app.display, { x: 0, y: 0, width: 1600, height: 900, itemFile, delayMs: 30 });
    await until('overlay over the game', async () =>
      (await app.evaluate('overlay.html', 'document.visibilityState')) === 'visible');
    app.detach();
    await sleep(5000);
    const start = treeMemory(app.proc.pid);
    const failed = await priceChecks(app, game, itemFile);
    app.detach();
    await sleep(5000);
    const after = treeMemory(app.proc.pid);
    return { start, after, failed };
  } finally {
    if (game) game.stop();
    await app.quit();
    await app.stop();
    await mock.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function bareRun() {
  const app = await startProgram({ program: bareProgram() });
  try {
    for (let i = 0; i < 5; i++) await app.waitForPage(`view${i}.html`);
    app.detach();
    await sleep(5000);
    return treeMemory(app.proc.pid);
  } finally {
    await app.quit();
    await app.stop();
  }
}

const ours = [], ref = [];
for (let i = 0; i < RUNS; i++) {
  ours.push(await programRun());
  ref.push(await bareRun());
}
const mib = (v) => `${median(v).toFixed(1)} MiB (${Math.min(...v).toFixed(1)}–${Math.max(...v).toFixed(1)})`;
const last = ours[ours.length - 1];
console.log(`memory of the whole process tree, each physical page counted once, median of ${RUNS} runs`);
console.log(`  program after start            ${mib(ours.map((r) => r.start.unique_mib))}, ${last.start.processes} processes`);
console.log(`  program after ${CHECKS} price checks   ${mib(ours.map((r) => r.after.unique_mib))}, ${last.after.processes} processes` +
  `${ours.some((r) => r.failed) ? `  (checks without listings: ${ours.map((r) => r.failed).join(', ')})` : ''}`);
console.log(`  bare Qt WebEngine, five views  ${mib(ref.map((r) => r.unique_mib))}, ${ref[ref.length - 1].processes} processes`);
console.log(`  ratio after the checks / bare  ${(median(ours.map((r) => r.after.unique_mib)) / median(ref.map((r) => r.unique_mib))).toFixed(3)}`);
if (!last.start.frames_known) console.log('  (no physical frame numbers without root: figures are summed PSS)');
const rowsOf = (m) => m.each.map((p) => `${p.kind.padEnd(12)} ${p.rss_mib.toFixed(1).padStart(7)} / ${p.alone_mib.toFixed(1).padStart(6)}`);
console.log('  each process of the last run (resident / held by it alone, MiB):');
console.log(`    ${'after start'.padEnd(30)}${'after the checks'.padEnd(30)}bare engine`);
const [a, b, c] = [rowsOf(last.start), rowsOf(last.after), rowsOf(ref[ref.length - 1])];
for (let i = 0; i < Math.max(a.length, b.length, c.length); i++) {
  console.log(`    ${(a[i] || '').padEnd(30)}${(b[i] || '').padEnd(30)}${c[i] || ''}`);
}
