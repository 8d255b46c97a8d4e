// The names of the events pages listen for, as the native side declares them
// (src/core/events.h): those it sends, then the two that the main window's
// pages send the other windows.
export const EVENTS = Object.freeze({
  gameFocus: 'game-focus',
  gameRunning: 'game-running',
  gameState: 'game-state',
  logEvent: 'log-event',
  locked: 'locked',
  openPage: 'open-page',
  evaluateItem: 'evaluate-item',
  evaluateError: 'evaluate-error',
  screenshotTaken: 'screenshot-taken',
  screenshotError: 'screenshot-error',
  clipSaved: 'clip-saved',
  replayState: 'replay-state',
  replayError: 'replay-error',
  toast: 'toast',
  updaterProgress: 'updater-progress',
  quitRequested: 'quit-requested',
  windowResized: 'window-resized',

  langChanged: 'lang-changed',
  progressReset: 'progress-reset',
});
