// Start-up: exec to the main page loaded (warm: the profile and the page
// cache exist from an earlier run), beside a bare Qt WebEngine program with
// the same five views; and the tree's memory at idle after start.
//   MORVI_BUILD=build node bench/startup.mjs      (RUNS=5)
import fs from 'node:fs';
import { makeHome, memoryKiB, sleep, startProgram } from '../tests/e2e/harness.mjs';
import { bareProgram, spread } from './tree.mjs';

const RUNS = Number(process.env.RUNS || 5);

async function once(program, page, home) {
  const app = await startProgram({ program, home });
  try {
    const ms = await app.waitForPage(page);
    await app.quit();
    return ms;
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
const ratios = ours.map((v, i) => v / bare[i]);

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
console.log(`  program            ${spread(ours, 0)}`);
console.log(`  bare Qt WebEngine  ${spread(bare, 0)}`);
console.log(`  ratio, run by run  ${spread(ratios, 3)}`);
console.log(`memory at idle: ${(mem.kib / 1024).toFixed(1)} MiB PSS over ${mem.processes} processes`);
