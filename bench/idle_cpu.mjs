// CPU time of the whole program (every process of its tree) while nothing
// happens, as a share of one core, beside a bare Qt WebEngine program with
// the same five views. Two cases: the stand-in game in front with the
// overlay shown and a session running; and no game, the main window on its
// home page. The bare program gets the same scene: in the first case a
// frameless always-on-top window like the overlay and the same stand-in game
// in front. CPU time in nanoseconds as the scheduler counts it, not wall
// time, so other work on the machine disturbs it little; message-bus
// processes started for the display count as the program's; the X server's
// share is shown beside. Each figure is the median of RUNS runs of SECONDS
// seconds.
//   MORVI_BUILD=build node bench/idle_cpu.mjs      (RUNS=3 SECONDS=60 SETTLE=30 CASES=game,nogame)
import { startGame, startProgram, sleep, until } from '../tests/e2e/harness.mjs';
import { bareProgram, CpuMeter, displayBusPids, spread, treePids } from './tree.mjs';

const RUNS = Number(process.env.RUNS || 3);
const SECONDS = Number(process.env.SECONDS || 60);
const SETTLE = Number(process.env.SETTLE || 30);
const CASES = (process.env.CASES || 'game,nogame').split(',');
const LOG = '.steam/steam/steamapps/common/Path of Exile 2/logs/Client.txt';

function stamp() {
  const d = new Date();
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}/${p(d.getMonth() + 1)}/${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
}

// A player in the campaign: logged in, in a zone with its scene name.
const clientLog = () => [
  `${stamp()} 1 cffb0734 [INFO Client 5432] Connected to lon01.login.pathofexile.com in 31ms.`,
  `${stamp()} 2 cffb0734 [DEBUG Client 5432] Generating level 3 area "G1_2" with seed 777`,
  `${stamp()} 3 cffb0734 [INFO Client 5432] [SCENE] Set Source [Clearfell]`,
  `${stamp()} 4 cffb0734 [INFO Client 5432] : Vex (Mercenary) is now level 4`,
  '',
].join('\n');

async function measure(app) {
  app.detach();
  // Start-up's aftermath (the engine's collection of the first pages'
  // garbage, caches written) lasts some twenty seconds in either program:
  // idle is what comes after it.
  await sleep(SETTLE * 1000);
  const tree = new CpuMeter(() => [...treePids(app.proc.pid), ...displayBusPids(app.display)]);
  const xserver = new CpuMeter(() => (app.xvfbPid ? [app.xvfbPid] : []));
  tree.start();
  xserver.start();
  const t0 = Date.now();
  await sleep(SECONDS * 1000);
  const ours = tree.stop();
  const x = xserver.stop();
  const wall = (Date.now() - t0) / 1000;
  return { share: (ours / wall) * 100, xserver: (x / wall) * 100 };
}

// The stand-in game, full screen; it takes the focus itself.
const withGameInFront = (app) => startGame(app.display, { x: 0, y: 0, width: 1920, height: 1080 });

async function program(withGame) {
  const app = await startProgram({ files: { [LOG]: clientLog() } });
  let game;
  try {
    await app.waitForPage('index.html');
    await app.waitForPage('overlay.html');
    if (withGame) {
      game = await withGameInFront(app);
      await until('game seen', async () => (await app.invoke('index.html', 'get_game_running')).value === true);
      await until('overlay shown', async () => (await app.evaluate('overlay.html', 'document.visibilityState')) === 'visible');
    }
    return await measure(app);
  } finally {
    if (game) game.stop();
    await app.quit();
    await app.stop();
  }
}

async function bare(withGame) {
  const app = await startProgram({ program: bareProgram(), args: withGame ? ['--overlay'] : [] });
  let game;
  try {
    await app.waitForPage('view0.html');
    if (withGame) {
      await app.waitForPage('view1.html');
      game = await withGameInFront(app);
    }
    return await measure(app);
  } finally {
    if (game) game.stop();
    await app.quit();
    await app.stop();
  }
}

const rows = [];
for (const c of CASES) {
  const withGame = c === 'game';
  const ours = [], ref = [], xOurs = [], xRef = [];
  for (let i = 0; i < RUNS; i++) {
    const a = await program(withGame);
    const b = await bare(withGame);
    ours.push(a.share); xOurs.push(a.xserver);
    ref.push(b.share); xRef.push(b.xserver);
  }
  rows.push([withGame ? 'idle, game in front, overlay shown' : 'idle, no game, home page shown', ours, ref, xOurs, xRef]);
}
// Shares of a few milliseconds a minute: four decimals, and the ratio of
// each run to the bare run beside it.
console.log(`idle CPU of the whole process tree, % of one core over ${SECONDS} s, median (min–max)`);
for (const [what, ours, ref, xOurs, xRef] of rows) {
  console.log(`${what}:`);
  console.log(`  program              ${spread(ours, 4)}   X server beside it ${spread(xOurs, 4)}`);
  console.log(`  bare Qt WebEngine    ${spread(ref, 4)}   X server beside it ${spread(xRef, 4)}`);
  console.log(`  ratio, run by run    ${spread(ours.map((v, i) => v / ref[i]), 2)}`);
}
