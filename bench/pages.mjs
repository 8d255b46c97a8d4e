// What the main window's and the price window's pages cost as the player's
// data grows, in the real program, each figure beside its reference:
//   notes   one keystroke in a note's body with 10 / 1,000 / 10,000 notes (the
//           page's main-thread time, frame included), and the save after it
//   zones   the zone history open with a zone being played, page time a second,
//           beside the same program on its home page
//   shots   the screenshots page with 2,000 shots: time until the first
//           screen's thumbnails are shown, memory after it and after scrolling
//           through all of them, beside the program before the page was opened
//   clips   the clips page with 10 and 100 ten-second clips: memory at its
//           peak and settled, and after scrolling through all of them
//   price   the price page's time per price check (needs MORVI_MOCK_BUILD and
//           MORVI_MOCK_PORT: the loopback trade API)
// Page time is the renderer's main-thread task time (the engine's own
// TaskDuration), less the same span measured with nothing done.
//   MORVI_BUILD=build node bench/pages.mjs      (CASES=notes,zones,shots,clips,price RUNS=3)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { makeHome, sleep, startGame, startProgram, until, xdotool } from '../tests/e2e/harness.mjs';
import { median, spread, treeMemory } from './tree.mjs';

const RUNS = Number(process.env.RUNS || 3);
const CASES = (process.env.CASES || 'notes,zones,shots,clips,price').split(',');
const DATA = '.local/share/com.morvi.overlay';
const LOG = '.steam/steam/steamapps/common/Path of Exile 2/logs/Client.txt';
const DAY = 86400000;

async function taskMs(app, page) {
  const c = await app.cdp(page);
  const { metrics } = await c.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'TaskDuration').value * 1000;
}

async function enablePerf(app, page) {
  await (await app.cdp(page)).send('Performance.enable', { timeDomain: 'threadTicks' }).catch(async () => {
    await (await app.cdp(page)).send('Performance.enable');
  });
}

// Page time spent while `fn` runs, less the same span with nothing done.
async function pageCost(app, page, fn, idle) {
  const t0 = await taskMs(app, page);
  await fn();
  const t1 = await taskMs(app, page);
  const idleT0 = await taskMs(app, page);
  await idle();
  const idleT1 = await taskMs(app, page);
  return Math.max(0, (t1 - t0) - (idleT1 - idleT0));
}

const frame = (app, page) => app.evaluate(page,
  'new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 0))))');

async function showPage(app, name) {
  await app.evaluate('index.html', `document.querySelector('.nav[data-page="${name}"]').click(), true`);
}

const mib = (v) => `${v.toFixed(1)} MiB`;
const ms = (v, d = 1) => `${v.toFixed(d)} ms`;

// ---- notebook ----

function notesDoc(n) {
  const kinds = ['build', 'item', 'quest', 'general'];
  const notes = Array.from({ length: n }, (_, i) => ({
    id: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`,
    title: `Note ${i}: ${kinds[i % 4]} plans for act ${1 + (i % 6)}`,
    kind: kinds[i % 4],
    char: i % 3 ? 'Vex' : '',
    body: i % 5 ? `First line of note ${i}\n${'Some longer text of the note, as a player writes it. '.repeat(8)}` : '',
    pinned: i % 97 === 0,
    updated: Date.UTC(2026, 11, 26) - i * 60000,
  }));
  return JSON.stringify({ version: 1, notes });
}

async function notesRun(n) {
  const app = await startProgram({ files: { [`${DATA}/notes.json`]: notesDoc(n) } });
  try {
    await app.waitForPage('index.html');
    await showPage(app, 'notes');
    await until('notes listed', () => app.evaluate('index.html', "document.querySelectorAll('#nt-list .nt-item').length > 0"));
    await app.evaluate('index.html', "document.getElementById('nt-body').focus(), true");
    await enablePerf(app, 'index.html');
    await sleep(1000);
    const c = await app.cdp('index.html');
    const keys = [];
    for (let i = 0; i < 12; i++) {
      keys.push(await pageCost(app, 'index.html', async () => {
        await c.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'a', code: 'KeyA', text: 'a', windowsVirtualKeyCode: 65 });
        await c.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'a', code: 'KeyA', windowsVirtualKeyCode: 65 });
        await frame(app, 'index.html');
      }, () => frame(app, 'index.html')));
      await sleep(60);
    }
    // The save runs half a second after the last key.
    const save = await pageCost(app, 'index.html', () => sleep(1500), () => sleep(1500));
    const stored = JSON.parse(fs.readFileSync(path.join(app.home, DATA, 'notes.json'), 'utf8'));
    if (stored.notes.length !== n) throw new Error(`the save kept ${stored.notes.length} of ${n} notes`);
    return { key: median(keys), save };
  } finally {
    await app.quit();
    await app.stop();
  }
}

async function notes() {
  console.log('notebook: one keystroke in a note body (page time, frame included); goal at 10,000: ≤ 16 ms');
  for (const n of [10, 1000, 10000]) {
    const runs = [];
    for (let i = 0; i < RUNS; i++) runs.push(await notesRun(n));
    console.log(`  ${String(n).padStart(6)} notes   key ${spread(runs.map((r) => r.key), 1)} ms   save ${spread(runs.map((r) => r.save), 1)} ms`);
  }
}

// ---- zone history ----

function zonesDoc(n) {
  const now = Date.now();
  const entries = Array.from({ length: n }, (_, i) => {
    const enter = now - 20 * DAY + i * 120000;
    return {
      code: `G${1 + (i % 3)}_${1 + (i % 9)}`, name: `Zone ${i % 40}`, level: 1 + (i % 60), seed: i, kind: 'campaign',
      char: 'Vex', enter, leave: enter + 90000, deaths: i % 7 === 0 ? 1 : 0, deathsUnknown: false, loading: 2.5,
    };
  });
  return JSON.stringify({ version: 1, entries });
}

const stamp = () => {
  const d = new Date();
  const p = (x) => String(x).padStart(2, '0');
  return `${d.getFullYear()}/${p(d.getMonth() + 1)}/${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
};

// The engine collects what the start left behind some 8 to 16 s after the
// page loaded (the later, the larger the document read), whatever page is
// shown: both spans are taken after it, so neither counts the start.
const SETTLED_MS = 22000;

async function zonesRun(n) {
  const app = await startProgram({ files: { [`${DATA}/zones.json`]: zonesDoc(n), [LOG]: `${stamp()} 1 cffb0734 [INFO Client 5432] Connected to x in 31ms.\n` } });
  try {
    await app.waitForPage('index.html');
    const loaded = Date.now();
    await sleep(1500);
    fs.appendFileSync(path.join(app.home, LOG),
      `${stamp()} 2 cffb0734 [DEBUG Client 5432] Generating level 3 area "G1_2" with seed 777\n` +
      `${stamp()} 3 cffb0734 [INFO Client 5432] [SCENE] Set Source [Clearfell]\n`);
    await enablePerf(app, 'index.html');
    const SPAN = 10000;
    await sleep(Math.max(3000, loaded + SETTLED_MS - Date.now()));
    const home = await pageCost(app, 'index.html', () => sleep(SPAN), async () => {});
    await showPage(app, 'zones');
    await until('a zone being played', () => app.evaluate('index.html', "Boolean(document.querySelector('#zh-list tr.active'))"));
    await sleep(2000);
    const open = await pageCost(app, 'index.html', () => sleep(SPAN), async () => {});
    return { home: home / (SPAN / 1000), open: open / (SPAN / 1000) };
  } finally {
    await app.quit();
    await app.stop();
  }
}

async function zones() {
  console.log('zone history open, a zone being played: page time a second; goal at 10,000 entries: ≤ 2 ms a second');
  for (const n of [10, 10000]) {
    const runs = [];
    for (let i = 0; i < RUNS; i++) runs.push(await zonesRun(n));
    console.log(`  ${String(n).padStart(6)} entries   zones page ${spread(runs.map((r) => r.open), 2)} ms/s   ` +
      `the same program on its home page ${spread(runs.map((r) => r.home), 2)} ms/s`);
  }
}

// ---- screenshots ----

function shotName(i) {
  const d = new Date(Date.UTC(2026, 0, 1) + i * 61000);
  const p = (x) => String(x).padStart(2, '0');
  return `${d.getUTCFullYear()}-${p(d.getUTCMonth() + 1)}-${p(d.getUTCDate())}_${p(d.getUTCHours())}-${p(d.getUTCMinutes())}-${p(d.getUTCSeconds())}`;
}

// Files linked to one picture and one thumbnail of a game's screen size.
function shotFolder(home, n, sample) {
  const dir = path.join(home, 'Pictures', 'Morvi Overlay');
  fs.mkdirSync(dir, { recursive: true });
  for (let i = 0; i < n; i++) {
    const name = shotName(i);
    fs.linkSync(sample.full, path.join(dir, `${name}.png`));
    fs.linkSync(sample.thumb, path.join(dir, `${name}.thumb.png`));
    fs.writeFileSync(path.join(dir, `${name}.json`), JSON.stringify({
      zone: `Zone ${i % 40}`, zone_level: 1 + (i % 60), char_name: 'Vex', char_class: 'Mercenary', char_level: 40, width: 1920, height: 1080,
    }));
  }
}

function shotSample(dir) {
  const thumb = path.join(dir, 'sample.thumb.png');
  const full = path.join(dir, 'sample.png');
  // Noise compresses as badly as a game's picture does.
  execFileSync('convert', ['-size', '360x203', 'plasma:', '-attenuate', '0.3', '+noise', 'Gaussian', '-depth', '8', thumb]);
  execFileSync('convert', ['-size', '1920x1080', 'plasma:', '-depth', '8', full]);
  return { thumb, full };
}

// Scrolls the page's content through the whole grid, a screen at a time,
// as a player dragging the scroll bar would.
const scrollThrough = (app) => app.evaluate('index.html', `(async () => {
  const box = document.querySelector('.content');
  for (let y = 0; y <= box.scrollHeight; y += box.clientHeight) {
    box.scrollTop = y;
    await new Promise((r) => setTimeout(r, 120));
  }
  await new Promise((r) => setTimeout(r, 1000));
  box.scrollTop = 0;
  return true;
})()`, 600000);

// Time from the click on the navigation until every picture in view shows.
const firstScreen = (app, page, grid) => app.evaluate('index.html', `(async () => {
  const t0 = performance.now();
  document.querySelector('.nav[data-page="${page}"]').click();
  for (;;) {
    await new Promise((r) => requestAnimationFrame(r));
    // The first screen is the top of the grid.
    const seen = [...document.querySelectorAll('#${grid} .shot-card')].slice(0, 60).filter((c) => {
      const r = c.getBoundingClientRect();
      return r.bottom > 0 && r.top < innerHeight;
    });
    const shown = (c) => { const i = c.querySelector('img'); return i && i.complete && i.naturalWidth > 0; };
    if (seen.length && seen.every(shown)) return performance.now() - t0;
    if (performance.now() - t0 > 120000) return -1;
  }
})()`, 130000);

async function shotsRun(n, sample) {
  const home = makeHome();
  shotFolder(home.home, n, sample);
  const app = await startProgram({ home });
  try {
    await app.waitForPage('index.html');
    app.detach();
    await sleep(4000);
    const before = treeMemory(app.proc.pid).unique_mib;
    const first = await firstScreen(app, 'shots', 'sh-grid');
    app.detach();
    await sleep(4000);
    const shown = treeMemory(app.proc.pid).unique_mib;
    await scrollThrough(app);
    app.detach();
    await sleep(4000);
    const through = treeMemory(app.proc.pid).unique_mib;

    return { first, shown: shown - before, through: through - before };
  } finally {
    await app.quit();
    await app.stop();
    fs.rmSync(home.home, { recursive: true, force: true });
  }
}

async function shots() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvi-bench-shots-'));
  try {
    const sample = shotSample(dir);
    console.log(`screenshots page (thumbnail ${(fs.statSync(sample.thumb).size / 1024).toFixed(0)} KiB); goal at 2,000: first screen ≤ 300 ms, memory ≤ +100 MiB`);
    for (const n of (process.env.SHOTS || '20,2000').split(',').map(Number)) {
      const runs = [];
      for (let i = 0; i < RUNS; i++) runs.push(await shotsRun(n, sample));
      console.log(`  ${String(n).padStart(5)} shots   first screen ${spread(runs.map((r) => r.first), 0)} ms   ` +
        `memory beside the program before: +${spread(runs.map((r) => r.shown), 1)} MiB shown, +${spread(runs.map((r) => r.through), 1)} MiB after scrolling through all`);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// ---- clips ----

function clipSample(dir) {
  const file = path.join(dir, 'sample.mp4');
  execFileSync('ffmpeg', ['-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc2=size=1920x1080:rate=60', '-f', 'lavfi', '-i', 'sine=frequency=440',
    '-t', '10', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-b:a', '128k', '-movflags', '+faststart', file]);
  return file;
}

function clipFolder(home, n, sample) {
  const dir = path.join(home, 'Videos', 'Morvi Overlay');
  fs.mkdirSync(dir, { recursive: true });
  for (let i = 0; i < n; i++) {
    const name = shotName(i);
    fs.linkSync(sample, path.join(dir, `${name}.mp4`));
    fs.writeFileSync(path.join(dir, `${name}.json`), JSON.stringify({ zone: `Zone ${i % 40}`, char_name: 'Vex', char_level: 40, seconds: 10.0 }));
  }
}

async function clipsRun(n, sample) {
  const home = makeHome();
  clipFolder(home.home, n, sample);
  const app = await startProgram({ home });
  try {
    await app.waitForPage('index.html');
    app.detach();
    await sleep(4000);
    const before = treeMemory(app.proc.pid).unique_mib;
    await showPage(app, 'clips');
    app.detach();
    let peak = 0;
    const t0 = Date.now();
    while (Date.now() - t0 < 8000) {
      peak = Math.max(peak, treeMemory(app.proc.pid).unique_mib);
      await sleep(200);
    }
    await sleep(4000);
    const settled = treeMemory(app.proc.pid).unique_mib;
    await scrollThrough(app);
    app.detach();
    let afterPeak = 0;
    for (let i = 0; i < 10; i++) {
      afterPeak = Math.max(afterPeak, treeMemory(app.proc.pid).unique_mib);
      await sleep(300);
    }
    return { peak: Math.max(peak, settled) - before, settled: settled - before, through: afterPeak - before };
  } finally {
    await app.quit();
    await app.stop();
    fs.rmSync(home.home, { recursive: true, force: true });
  }
}

async function clips() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvi-bench-clips-'));
  try {
    const sample = clipSample(dir);
    console.log('clips page, ten-second 1080p clips; goal: ≤ +150 MiB, flat in the number of clips');
    for (const n of (process.env.CLIPS || '10,100').split(',').map(Number)) {
      const runs = [];
      for (let i = 0; i < RUNS; i++) runs.push(await clipsRun(n, sample));
      console.log(`  ${String(n).padStart(4)} clips   memory beside the program before: peak +${spread(runs.map((r) => r.peak), 1)} MiB, ` +
        `settled +${spread(runs.map((r) => r.settled), 1)} MiB, after scrolling through all +${spread(runs.map((r) => r.through), 1)} MiB`);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// ---- price page ----

const LISTINGS_SHOWN = "document.visibilityState === 'visible' && document.querySelectorAll('.lrows .lrow').length > 0";

async function priceRun(checks) {
  const { startMockTrade } = await import('../tests/e2e/mock_trade.mjs');
  const { texts } = await import('../tests/pages/trade2-fixtures.mjs');
  const mock = await startMockTrade({ total: 15 });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvi-item-'));
  const itemFile = path.join(dir, 'item.txt');
  const items = [texts.rare, texts.magic, texts.unique, texts.weapon, texts.armour];
  fs.writeFileSync(itemFile, items[0]);
  const app = await startProgram({ program: path.join(process.env.MORVI_MOCK_BUILD, 'morvi-overlay') });
  let game;
  try {
    await app.waitForPage('index.html');
    await app.waitForPage('price.html');
    game = await startGame(app.display, { x: 0, y: 0, width: 1600, height: 900, itemFile, delayMs: 30 });
    await until('overlay over the game', async () => (await app.evaluate('overlay.html', 'document.visibilityState')) === 'visible');
    await enablePerf(app, 'price.html');
    await sleep(2000);
    const costs = [];
    const idles = [];
    for (let i = 0; i < checks; i++) {
      const started = Date.now();
      fs.writeFileSync(itemFile, items[i % items.length]);
      xdotool(app.display, 'mousemove', String(500 + (i % 5) * 100), '300');
      const t0 = await taskMs(app, 'price.html');
      const t = Date.now();
      xdotool(app.display, 'keydown', 'alt+e', 'sleep', '0.12', 'keyup', 'alt+e');
      await until('listings', async () => (await app.evaluate('price.html', LISTINGS_SHOWN)), 12000);
      await sleep(300); // the height fitted after the last state
      const span = Date.now() - t;
      const t1 = await taskMs(app, 'price.html');
      // The same span with nothing done but the same looks into the page as
      // the wait above (one every 100 ms): the reference, taken off the
      // check's figure.
      const idle = await taskMs(app, 'price.html');
      const idleStart = Date.now();
      do {
        await app.evaluate('price.html', LISTINGS_SHOWN);
        await sleep(100);
      } while (Date.now() - idleStart < span - 300);
      await sleep(Math.max(0, span - (Date.now() - idleStart)));
      const idleEnd = await taskMs(app, 'price.html');
      // The first check builds the trade data's indexes once.
      if (i > 0) {
        costs.push(Math.max(0, (t1 - t0) - (idleEnd - idle)));
        idles.push(idleEnd - idle);
      }
      xdotool(app.display, 'keydown', 'Escape', 'sleep', '0.1', 'keyup', 'Escape');
      await until('price window hidden', async () => (await app.evaluate('price.html', 'document.visibilityState')) === 'hidden', 8000).catch(() => {});
      await sleep(Math.max(0, 4200 - (Date.now() - started)));
    }
    return { cost: median(costs), idle: median(idles) };
  } finally {
    if (game) game.stop();
    await app.quit();
    await app.stop();
    await mock.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function price() {
  if (!process.env.MORVI_MOCK_BUILD) throw new Error('the price case needs MORVI_MOCK_BUILD (a build against the loopback trade API)');
  const runs = [];
  for (let i = 0; i < RUNS; i++) runs.push(await priceRun(6));
  console.log(`price page, one price check from the key to the listings shown: ${spread(runs.map((r) => r.cost), 1)} ms of page time ` +
    `(median of 5 checks a run), beside the same span with nothing done ${spread(runs.map((r) => r.idle), 1)} ms (taken off); goal ≤ 15 ms`);
}

const cases = { notes, zones, shots, clips, price };
for (const c of CASES) await cases[c]();
