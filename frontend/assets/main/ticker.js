// The main window's once-a-second redraws (session and zone clocks). They
// run only while the window can be seen: not while it is hidden or
// minimised, and not while the game is in front of it. When it can be seen
// again every redraw runs at once, so no figure is ever shown stale.
const jobs = new Set();
let gameInFront = false;
let timer = null;

const seen = () => document.visibilityState === 'visible' && !gameInFront;
const runAll = () => { for (const f of jobs) f(); };

function update() {
  const want = jobs.size > 0 && seen();
  if (want && timer === null) {
    runAll();
    timer = setInterval(runAll, 1000);
  } else if (!want && timer !== null) {
    clearInterval(timer);
    timer = null;
  }
}

export function everySecondWhileSeen(fn) {
  jobs.add(fn);
  update();
}

export function setGameInFront(inFront) {
  gameInFront = inFront === true;
  update();
}

document.addEventListener('visibilitychange', update);
