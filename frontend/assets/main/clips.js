// The clips page (a card per clip, the viewer, open and delete) and the
// replay panel of the settings page. Clips play from their files through
// the program's asset address.
import { invoke, listen } from '../bridge.js';
import { translate, assetUrl } from '../icons.js';
import { escapeHtml } from './util.js';
import { pageToast, runCommand, setConfirming } from './media-page.js';
import {
  clipCountText, renderClipCard, clipHint, clipViewerTitle, replayStatus, changedSettings,
} from './clips-model.js';
import { keysFor } from './hotkeys.js';
import { mediaFolder, soundMissing, onMediaTexts, loadMediaInfo, noteNoSound } from './media-texts.js';

let list = [];
let settings = null;
let recording = false;
let viewerName = null;

const $ = (id) => document.getElementById(id);
const t = (key, values) => translate(key, values) ?? '';

export const showClipToast = pageToast('cl-toast');

const failed = () => showClipToast(t('shotFailed'), true);

function renderClipHint() {
  $('cl-hint').textContent = clipHint(settings, t, { k: keysFor('clip'), d: mediaFolder('clips') });
}

export async function loadClips() {
  let got = [];
  try {
    got = await invoke('list_clips');
  } catch (_) { /* an empty page */ }
  list = Array.isArray(got) ? got.filter((e) => e && typeof e.name === 'string') : [];
  renderClipHint();
  $('cl-count').textContent = clipCountText(list, t);
  $('cl-grid').innerHTML = list.length
    ? list.map((e) => renderClipCard(e, t)).join('')
    : `<div class="empty-row">${escapeHtml(t('clipEmpty'))}</div>`;
}

function openClipViewer(name) {
  const e = list.find((x) => x.name === name);
  if (!e) return;
  viewerName = name;
  $('cl-view-title').textContent = clipViewerTitle(e);
  const video = document.createElement('video');
  video.src = assetUrl(e.path);
  video.controls = true;
  video.autoplay = true;
  $('cl-view-pic').replaceChildren(video);
  $('cl-view').hidden = false;
}

// Answers whether the viewer was open; emptying it stops the playback.
export function closeClipViewer() {
  const was = viewerName !== null;
  viewerName = null;
  $('cl-view').hidden = true;
  $('cl-view-pic').replaceChildren();
  return was;
}

const run = (name, args, done) => runCommand(name, args, failed, done);

export function clipAction(act, name, btn) {
  switch (act) {
    case 'view':
      return openClipViewer(name);
    case 'open':
      return run('open_clip', { name });
    case 'delete':
      if (btn && !btn.classList.contains('confirm')) {
        setConfirming(btn, true);
        return undefined;
      }
      if (btn) clearTimeout(btn.confirmTimer);
      if (viewerName === name) closeClipViewer();
      return run('delete_clip', { name }, () => loadClips());
    default:
      return undefined;
  }
}

// ---- replay panel ----

export function renderReplayPanel() {
  if (!settings) return;
  $('rp-enabled').checked = settings.enabled === true;
  $('rp-audio').checked = settings.audio === true;
  for (const [id, value] of [['rp-seconds', settings.seconds], ['rp-quality', settings.quality], ['rp-fps', settings.fps]]) {
    for (const b of $(id).querySelectorAll('button[data-v]')) b.classList.toggle('active', b.dataset.v === String(value));
  }
  for (const id of ['rp-seconds', 'rp-quality', 'rp-fps', 'rp-audio']) {
    $(id).closest('.row').classList.toggle('disabled', settings.enabled !== true);
  }
  const status = replayStatus(settings, recording);
  const el = $('rp-status');
  // Ready, but without a sound server the clips would be silent: say so.
  const silent = settings.enabled === true && settings.audio === true && soundMissing();
  el.textContent = silent ? `${t(status.key)} ${t('replayNoSound')}` : t(status.key);
  el.classList.toggle('warn', silent);
  el.classList.toggle('rec', status.rec);
  renderClipHint();
}

async function saveReplaySetting(field, value) {
  if (!settings) return;
  try {
    const stored = await invoke('set_replay_settings', { settings: changedSettings(settings, field, value) });
    if (stored && typeof stored === 'object') settings = stored;
    renderReplayPanel();
    // A sound server may have started since it was last asked.
    if ((field === 'enabled' || field === 'audio') && value === true) loadMediaInfo();
  } catch (_) {
    renderReplayPanel();
    $('rp-status').textContent = t('shotFailed');
  }
}

function wireSegmented(id, field, asNumber) {
  $(id).addEventListener('click', (e) => {
    const b = e.target.closest('button[data-v]');
    if (!b || !$(id).contains(b)) return;
    saveReplaySetting(field, asNumber ? Number(b.dataset.v) : b.dataset.v);
  });
}

export async function wireClipsPage(isShown) {
  $('cl-grid').addEventListener('click', (ev) => {
    const btn = ev.target.closest('[data-act]');
    const card = btn && btn.closest('.clip-card[data-name]');
    if (card) clipAction(btn.dataset.act, card.dataset.name, btn);
  });
  $('cl-folder').addEventListener('click', () => run('open_clip', { name: null }));
  $('cl-view-open').addEventListener('click', () => { if (viewerName !== null) clipAction('open', viewerName); });
  $('cl-view-close').addEventListener('click', closeClipViewer);
  $('cl-view').addEventListener('click', (ev) => { if (ev.target === ev.currentTarget) closeClipViewer(); });
  document.addEventListener('keydown', (ev) => {
    if (ev.key === 'Escape' && viewerName !== null) closeClipViewer();
  });

  $('rp-enabled').addEventListener('change', () => saveReplaySetting('enabled', $('rp-enabled').checked));
  $('rp-audio').addEventListener('change', () => saveReplaySetting('audio', $('rp-audio').checked));
  wireSegmented('rp-seconds', 'seconds', true);
  wireSegmented('rp-quality', 'quality', false);
  wireSegmented('rp-fps', 'fps', true);

  listen('replay-state', ({ payload }) => {
    recording = payload === true;
    renderReplayPanel();
  });
  listen('clip-saved', () => { if (isShown()) loadClips(); });
  listen('replay-error', ({ payload }) => { if (payload === 'no_sound_server') noteNoSound(); });
  onMediaTexts(() => {
    renderClipHint();
    renderReplayPanel();
  });
  listen('lang-changed', () => renderReplayPanel());

  try {
    const got = await invoke('get_replay_settings');
    if (got && typeof got === 'object') settings = got;
    recording = (await invoke('replay_recording')) === true;
  } catch (_) { /* what was not answered keeps its value */ }
  renderReplayPanel();
}
