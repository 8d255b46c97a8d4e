// The settings page's hotkey list (record a new combination by clicking a
// binding) and the home page's read-only copy of it. Nothing here touches the
// page at load time, so node tests can import the key handling.
import { ERRORS } from '../errors.js';
import { invoke, translate, tr, iconSvg } from '../icons.js';

// Shown in the order a player reaches for them, not the native order.
export const DISPLAY_ORDER = ['hideout', 'evaluate', 'market', 'screenshot', 'clip', 'toggle_overlay', 'toggle_lock'];

// The key part of a combination from a physical key code: letters, digits and
// F1 to F12. Everything else (modifiers alone, arrows, Space, F13 and up, the
// keypad) gives null.
export function keyPart(code) {
  if (typeof code !== 'string') return null;
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1];
  m = /^Digit([0-9])$/.exec(code);
  if (m) return m[1];
  m = /^F([1-9]|1[0-2])$/.exec(code);
  if (m) return code;
  return null;
}

// "Ctrl+Shift+Alt+<key>" with only the modifiers held, or null when the key
// cannot end a combination.
export function comboFromEvent(e) {
  const key = keyPart(e && e.code);
  if (!key) return null;
  const parts = [];
  if (e.ctrlKey) parts.push('Ctrl');
  if (e.shiftKey) parts.push('Shift');
  if (e.altKey) parts.push('Alt');
  parts.push(key);
  return parts.join('+');
}

function actionName(action) {
  return translate(`hk_${action}`) ?? action;
}

// The player's message for an error of set_hotkey.
export function hotkeyErrorText(err) {
  const e = String(err ?? '');
  if (e.startsWith(`${ERRORS.conflict}:`)) {
    return translate('hkErr_conflict', { a: actionName(e.slice(ERRORS.conflict.length + 1)) }) ?? e;
  }
  return translate(`hkErr_${e}`) ?? e;
}

const page = {
  bindings: [],
  recording: null, // action awaiting its new combination
};

// The program's defaults, named until the bindings have been read.
const DEFAULT_KEYS = { evaluate: 'Alt+E', screenshot: 'F6', clip: 'F7' };
const shownListeners = [];

// The keys bound to an action now.
export function keysFor(action) {
  const b = page.bindings.find((x) => x && x.action === action);
  return b && typeof b.keys === 'string' && b.keys ? b.keys : DEFAULT_KEYS[action] ?? '';
}

// `fn` runs whenever the bindings are drawn: after they were read, changed,
// or the language switched.
export function onBindingsShown(fn) {
  shownListeners.push(fn);
}

const $ = (id) => document.getElementById(id);

function shownBindings() {
  const out = [];
  for (const action of DISPLAY_ORDER) {
    const b = page.bindings.find((x) => x && x.action === action);
    if (b) out.push(b);
  }
  return out;
}

function keyButton(b) {
  const btn = document.createElement('button');
  btn.type = 'button';
  btn.className = 'hk-key';
  btn.dataset.action = b.action;
  const recording = page.recording === b.action;
  btn.classList.toggle('recording', recording);
  if (b.fixed) {
    btn.disabled = true;
    btn.title = tr('hkFixed');
    btn.innerHTML = iconSvg('lock', 13);
  } else {
    btn.title = tr('hkDefault', { k: String(b.default ?? '') });
  }
  btn.append(document.createTextNode(recording ? tr('hkPress') : String(b.keys ?? '')));
  return btn;
}

export function renderHotkeyLists() {
  if (typeof document === 'undefined') return;
  const shown = shownBindings();
  const list = $('hotkeys');
  if (list) {
    list.replaceChildren(...shown.map((b) => {
      const row = document.createElement('div');
      row.className = 'hk-row';
      const name = document.createElement('span');
      name.className = 'hk-name';
      name.textContent = actionName(b.action);
      row.append(name, keyButton(b));
      return row;
    }));
  }
  const home = $('home-keys');
  if (home) {
    home.replaceChildren(...shown.map((b) => {
      const row = document.createElement('div');
      row.className = 'key-row';
      const name = document.createElement('span');
      name.textContent = actionName(b.action);
      const kbd = document.createElement('kbd');
      kbd.className = 'kbd';
      kbd.textContent = String(b.keys ?? '');
      row.append(name, kbd);
      return row;
    }));
  }
  for (const fn of shownListeners) fn();
}

function setStatus(message, isError) {
  const el = $('hotkey-status');
  if (!el) return;
  el.textContent = message;
  el.classList.toggle('error', Boolean(isError));
}

function takeList(list) {
  if (Array.isArray(list)) page.bindings = list;
}

async function onKeyDown(e) {
  if (!page.recording) return;
  e.preventDefault();
  e.stopPropagation();
  if (e.key === 'Escape' || e.code === 'Escape') {
    page.recording = null;
    renderHotkeyLists();
    return;
  }
  const keys = comboFromEvent(e);
  if (!keys) return;
  const action = page.recording;
  page.recording = null;
  renderHotkeyLists();
  try {
    takeList(await invoke('set_hotkey', { action, keys }));
    setStatus(tr('hkSaved'), false);
  } catch (err) {
    setStatus(hotkeyErrorText(err), true);
  }
  renderHotkeyLists();
}

function onListClick(e) {
  const btn = e.target.closest && e.target.closest('button.hk-key[data-action]');
  if (!btn || btn.disabled) return;
  page.recording = btn.dataset.action;
  setStatus('', false);
  renderHotkeyLists();
}

async function onReset() {
  try {
    takeList(await invoke('reset_hotkeys'));
    setStatus(tr('hkSaved'), false);
  } catch (err) {
    // Not expected of the native side; say so rather than leave the old status.
    setStatus(hotkeyErrorText(err), true);
  }
  page.recording = null;
  renderHotkeyLists();
}

// Loads the bindings once; without them there is nothing to record, so the
// controls stay unwired.
export async function initHotkeySection() {
  let list;
  try {
    list = await invoke('get_hotkeys');
  } catch (_) {
    return;
  }
  if (!Array.isArray(list)) return;
  page.bindings = list;
  renderHotkeyLists();
  window.addEventListener('keydown', onKeyDown, true);
  const box = $('hotkeys');
  if (box) box.addEventListener('click', onListClick);
  const reset = $('btn-hk-reset');
  if (reset) reset.addEventListener('click', onReset);
}
