// Saves that a page holds back for a moment (while the player types, or a
// burst of log lines arrives) must still reach the disk when the program
// ends: on its way out the program asks, each page writes what it holds, and
// the program is let go once every write has settled. The main window owns
// this one flush; its pages only register what they hold.
import { listen, windowOp } from '../bridge.js';
import { EVENTS } from '../events.js';

const flushers = [];

// `flush` writes what its page still holds and answers when that is done.
export function flushOnQuit(flush) {
  flushers.push(flush);
}

export async function flushPendingSaves() {
  await Promise.allSettled(flushers.map(async (flush) => flush()));
}

export function wireQuit() {
  listen(EVENTS.quitRequested, async () => {
    try {
      await flushPendingSaves();
    } finally {
      windowOp('quit_ready').catch(() => {});
    }
  });
  // A window that reloads cannot wait for the writes, but they are sent
  // before it goes.
  window.addEventListener('beforeunload', () => { flushPendingSaves(); });
}
