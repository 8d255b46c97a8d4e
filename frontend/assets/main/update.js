// The update banner on the home page: the checks at start, every ten minutes
// and on focus, and the install button.
import { listen, windowOp } from '../bridge.js';
import { translate } from '../icons.js';
import { CHECK_EVERY_MS, createUpdateFlow } from './update-model.js';
import { EVENTS } from '../events.js';

const $ = (id) => document.getElementById(id);

const page = {
  flow: null,
};

// The native updater answers the update it found; installing uses that one,
// and its progress arrives as `updater-progress` events.
async function install(update, onEvent) {
  const stop = await listen(EVENTS.updaterProgress, ({ payload }) => onEvent(payload));
  try {
    await windowOp('updater_download_and_install', { version: String(update.version ?? '') });
  } finally {
    stop();
  }
}

export function redrawUpdateBanner() {
  if (page.flow) page.flow.redraw();
}

export function initUpdateBanner() {
  page.flow = createUpdateFlow({
    check: () => windowOp('updater_check'),
    install,
    restart: () => windowOp('process_restart'),
    now: () => Date.now(),
    translate,
    view: {
      announce: (text) => {
        $('update-text').textContent = text;
        $('update').hidden = false;
      },
      text: (text) => {
        $('update-text').textContent = text;
      },
      busy: (on) => {
        $('btn-update').disabled = on;
      },
    },
  });
  $('btn-update').addEventListener('click', () => page.flow.installUpdate());
  window.addEventListener('focus', () => page.flow.onFocus());
  // Keeps running while the window is hidden in the tray.
  setInterval(() => page.flow.checkForUpdate(), CHECK_EVERY_MS);
  page.flow.checkForUpdate();
}
