// Texts that name a hotkey, a media folder or the replay's sound say what
// holds on this desktop now: the player's own bindings, the desktop's own
// Pictures and Videos folders, whether a sound server answers.
import { invoke } from '../bridge.js';
import { tr } from '../icons.js';
import { keysFor, onBindingsShown } from './hotkeys.js';

// From media_info; null while unknown.
const media = { screenshots: null, clips: null, sound: null };
const listeners = [];

export const mediaFolder = (kind) => media[kind] ?? `${kind === 'clips' ? 'Videos' : 'Pictures'}/Morvi Overlay`;
// True only once it is known that no sound server answers.
export const soundMissing = () => media.sound === false;

// Elements whose whole text is one translation with a hotkey ({k}) and a folder ({d}).
const KEY_TEXTS = [
  ['sh-hint', 'shotHint', 'screenshot', 'screenshots'],
  ['rp-enable-desc', 'replayEnableDesc', 'clip', null],
  ['rp-length-desc', 'replayLengthDesc', 'clip', null],
  ['ev-step2', 'evalStep2', 'evaluate', null],
];

export function renderMediaTexts() {
  if (typeof document === 'undefined') return;
  for (const [id, key, action, folder] of KEY_TEXTS) {
    const el = document.getElementById(id);
    if (el) el.textContent = tr(key, { k: keysFor(action), d: folder ? mediaFolder(folder) : '' });
  }
  for (const fn of listeners) fn();
}

// `fn` redraws a text of its own page that names these.
export function onMediaTexts(fn) {
  listeners.push(fn);
}

function take(r) {
  if (!r || typeof r !== 'object') return;
  for (const k of ['screenshots', 'clips']) media[k] = typeof r[k] === 'string' ? r[k] : null;
  media.sound = typeof r.sound === 'boolean' ? r.sound : null;
}

let asking = null;
// Asks again (the sound server may have started since); one question at a time.
export function loadMediaInfo() {
  if (!asking) {
    asking = invoke('media_info').then(take, () => {}).finally(() => {
      asking = null;
      renderMediaTexts();
    });
  }
  return asking;
}

// The recorder found no sound server while it ran.
export function noteNoSound() {
  media.sound = false;
  renderMediaTexts();
}

onBindingsShown(renderMediaTexts);
