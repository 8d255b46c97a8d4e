// What the screenshots and clips pages share: their page toast, a command
// whose failure shows it, and the two-click delete button.
import { invoke } from '../bridge.js';
import { translate, iconSvg } from '../icons.js';
import { escapeHtml } from './util.js';

const CONFIRM_MS = 3000;
const TOAST_MS = 2500;

// A toast for the element of that id: text, red when bad, hidden 2.5 s
// after the last call.
export function pageToast(id) {
  let timer = null;
  return (message, bad) => {
    const el = document.getElementById(id);
    el.textContent = message;
    el.classList.toggle('bad', Boolean(bad));
    el.hidden = false;
    clearTimeout(timer);
    timer = setTimeout(() => { el.hidden = true; }, TOAST_MS);
  };
}

// Runs a command; a failure calls `failed`, success `done`.
export async function runCommand(name, args, failed, done) {
  try {
    await invoke(name, args);
  } catch (_) {
    failed();
    return;
  }
  if (done) done();
}

// The delete button's first click: "Delete?" for 3 s.
export function setConfirming(btn, on) {
  clearTimeout(btn.confirmTimer);
  btn.classList.toggle('confirm', on);
  btn.innerHTML = iconSvg('trash', 14) + (on ? escapeHtml(translate('shotDeleteConfirm') ?? '') : '');
  if (on) btn.confirmTimer = setTimeout(() => setConfirming(btn, false), CONFIRM_MS);
}
