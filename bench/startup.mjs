// Start-up: exec to the main page loaded (warm: the profile and the page
// cache exist from an earlier run), beside a bare Qt WebEngine program with
// the same five views; and the tree's memory at idle after start.
//   MORVI_BUILD=build node bench/startup.mjs      (RUNS=5)
//
// "Loaded" is the end of the page's load event as the page's own navigation
// timing has it, on the same clock as the moment of exec. Polling the page
// for document.readyState (as the first figure here did) adds up to a poll
// interval and a debugging round trip, unevenly to the two programs; that
// figure is printed beside it.
import fs from 'node:fs';
import { makeHome, memoryKiB, sleep, startProgram } from '../tests/e2e/harness.mjs';
import { bareProgram, spread } from './tree.mjs';

const RUNS = Number(process.env.RUNS || 5);

async function once(program, page, home) {
  const app = await startProgram({ program, home });
  try {
    const polled = await app.waitForPage(page);
    const loaded = await app.evaluate(page,
      "performance.timeOrigin + performance.getEntriesByType('navigation')[0].loadEventEnd");
    await app.quit();
    return { exact: loaded - app.started, polled };
  } finally {
    await app.stop();
  }
}

const oursHome = makeHome({});
const bareHome = makeHome({});
await once(null, 'index.html', oursHome); // warm-up: the profile is made
await once(bareProgram(), 'view0.html', bareHome);
const ours = [], bare = [];
for (let i = 0; i < RUNS; i++) {
  ours.push(await once(null, 'index.html', oursHome));
  bare.push(await once(bareProgram(), 'view0.html', bareHome));
}
const field = (runs, k) => runs.map((r) => r[k]);
const ratios = (k) => ours.map((r, i) => r[k] / bare[i][k]);

const app = await startProgram({ home: oursHome });
let mem;
try {
  await app.waitForPage('index.html');
  await sleep(5000);
  mem = memoryKiB(app.proc.pid);
  await app.quit();
} finally {
  await app.stop();
  for (const h of [oursHome, bareHome]) fs.rmSync(h.home, { recursive: true, force: true });
}
console.log(`start, exec to main page loaded (warm), ms, median of ${RUNS}`);
console.log(`  program            ${spread(field(ours, 'exact'), 0)}`);
console.log(`  bare Qt WebEngine  ${spread(field(bare, 'exact'), 0)}`);
console.log(`  ratio, run by run  ${spread(ratios('exact'), 3)}`);
console.log(`polled for readyState "complete" every 100 ms`);
console.log(`  program            ${spread(field(ours, 'polled'), 0)}`);
console.log(`  bare Qt WebEngine  ${spread(field(bare, 'polled'), 0)}`);
console.log(`  ratio, run by run  ${spread(ratios('polled'), 3)}`);
console.log(`memory at idle: ${(mem.kib / 1024).toFixed(1)} MiB PSS over ${mem.processes} processes`);
