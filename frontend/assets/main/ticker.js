// The main window's once-a-second redraws (session and zone clocks). They
// run only while the window can be seen (not while it is hidden or
// minimised, nor while the game is in front of it) and while some clock
// moves at all: a session without the game, or the zone history off screen,
// wakes nothing. When the window can be seen again every redraw runs at
// once, so no figure is ever shown stale.
const jobs = new Map(); // redraw -> does its clock move now?
let gameInFront = false;
let timer = null;

const seen = () => document.visibilityState === 'visible' && !gameInFront;
const runAll = () => { for (const f of jobs.keys()) f(); };

function wanted() {
  for (const moving of jobs.values()) if (moving()) return true;
  return false;
}

function update() {
  const want = seen() && wanted();
  if (want && timer === null) {
    runAll();
    // Each second only the clocks that move are drawn again.
    timer = setInterval(() => {
      for (const [f, moving] of jobs) if (moving()) f();
      update();
    }, 1000);
  } else if (!want && timer !== null) {
    clearInterval(timer);
    timer = null;
  }
}

export function everySecondWhileSeen(fn, moving = () => true) {
  jobs.set(fn, moving);
  update();
}

// After anything that may start or stop a clock (the game starting or
// ending, another page shown).
export const refreshTicker = update;

export function setGameInFront(inFront) {
  gameInFront = inFront === true;
  update();
}

document.addEventListener('visibilitychange', update);
