// Start-up time to the main page's load and the whole program's memory
// (all processes, proportional set size) at idle with its windows.
//   MORVI_BUILD=build node bench/startup.mjs
import { startProgram, memoryKiB } from '../tests/e2e/harness.mjs';

const runs = Number(process.env.RUNS || 3);
const loads = [];
let mem = null;
for (let i = 0; i < runs; i++) {
  const app = await startProgram();
  try {
    loads.push(await app.waitForPage('index.html'));
    if (i === runs - 1) {
      await new Promise((r) => setTimeout(r, 5000));
      mem = memoryKiB(app.proc.pid);
    }
    await app.quit();
  } finally {
    await app.stop();
  }
}
loads.sort((a, b) => a - b);
console.log(`start to main page load: median ${loads[Math.floor(loads.length / 2)]} ms (runs: ${loads.join(', ')})`);
console.log(`memory at idle: ${(mem.kib / 1024).toFixed(1)} MiB PSS over ${mem.processes} processes`);
