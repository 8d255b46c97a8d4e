// The clips page (a card per clip, the viewer, open and delete) and the
// replay panel of the settings page. Clips play from their files through
// the program's asset address.
import { ERRORS } from '../errors.js';
import { invoke, listen } from '../bridge.js';
import { tr, assetUrl } from '../icons.js';
import { escapeHtml } from '../html.js';
import { pageToast, runCommand, setConfirming, drawCards, watchInView } from './media-page.js';
import {
  clipCountText, renderClipCard, clipHint, clipViewerTitle, replayStatus, changedSettings, smallFrame,
} from './clips-model.js';
import { keysFor } from './hotkeys.js';
import { mediaFolder, soundMissing, onMediaTexts, loadMediaInfo, noteNoSound } from './media-texts.js';
import { EVENTS } from '../events.js';

const page = {
  list: [],
  settings: null,
  recording: false,
  viewerName: null,
  stopDrawing: () => {},
  watcher: null,
  previewQueue: [],
  previewsLoading: 0,
};
// A preview is loaded from its file when its card comes into view, one at
// a time; its frame at one second is kept as a small picture (the video's
// poster) and the media player let go at once: each player holds a decoder
// of tens of megabytes, and a folder of clips would otherwise hold gigabytes.
const PREVIEWS_AT_ONCE = 1;
const FRAME_WIDTH = 480;
const posters = new Map(); // clip name -> its frame, as a picture address
const PREVIEW_WAIT_MS = 5000;
const previewsInView = new Set();

const $ = (id) => document.getElementById(id);

export const showClipToast = pageToast('cl-toast');

const failed = () => showClipToast(tr('shotFailed'), true);

function renderClipHint() {
  $('cl-hint').textContent = clipHint(page.settings, tr, { k: keysFor('clip'), d: mediaFolder('clips') });
}

export async function loadClips() {
  let got = [];
  try {
    got = await invoke('list_clips');
  } catch (_) { /* an empty page */ }
  page.list = Array.isArray(got) ? got.filter((e) => e && typeof e.name === 'string') : [];
  renderClipHint();
  $('cl-count').textContent = clipCountText(page.list, tr);
  page.stopDrawing();
  if (page.watcher) page.watcher.stop();
  previewsInView.clear();
  page.previewQueue = [];
  const grid = $('cl-grid');
  if (!page.list.length) {
    grid.innerHTML = `<div class="empty-row">${escapeHtml(tr('clipEmpty'))}</div>`;
    return;
  }
  page.watcher = watchInView(grid, '0px', previewInView, previewOutOfView);
  page.stopDrawing = drawCards(grid, page.list, (e) => renderClipCard(e, tr, { lazy: true }), page.watcher.watch, page.watcher.forget);
}

function previewInView(card) {
  const video = card.querySelector('video[data-src]');
  if (!video) return;
  const poster = posters.get(card.dataset.name);
  if (poster) {
    video.poster = poster;
    return;
  }
  previewsInView.add(video);
  page.previewQueue.push(video);
  loadPreviews();
}

// Without its source a video holds no decoder.
function releasePlayer(video) {
  if (!video.hasAttribute('src')) return;
  video.removeAttribute('src');
  video.load();
}

// A preview still loading when its card leaves the view is given up.
function previewOutOfView(card) {
  const video = card.querySelector('video[data-src]');
  if (!video) return;
  previewsInView.delete(video);
  if (video.previewDone) video.previewDone();
}

// The loader's frame at the card's size, made from the decoded frame
// itself where the browser hands it out: drawing a video into a canvas
// converts the whole frame, and the engine keeps that full-size copy long
// after the player is gone.
async function smallFrameOf(loader, width, height) {
  if (typeof VideoFrame !== 'function') return null;
  let frame;
  try {
    frame = new VideoFrame(loader);
  } catch (_) {
    return null;
  }
  try {
    if (!frame.format) return null;
    const data = new Uint8Array(frame.allocationSize());
    const layout = await frame.copyTo(data);
    const pixels = smallFrame(data, layout, frame.format, frame.visibleRect.width, frame.visibleRect.height,
      frame.colorSpace, width, height);
    return pixels && new ImageData(pixels, width, height);
  } catch (_) {
    return null;
  } finally {
    frame.close();
  }
}

// The frame becomes the card video's poster.
async function keepFrame(loader, video, name) {
  if (loader.videoWidth > 0 && loader.videoHeight > 0) {
    const canvas = document.createElement('canvas');
    canvas.width = Math.min(FRAME_WIDTH, loader.videoWidth);
    canvas.height = Math.max(1, Math.round((canvas.width * loader.videoHeight) / loader.videoWidth));
    const pixels = await smallFrameOf(loader, canvas.width, canvas.height);
    if (pixels) canvas.getContext('2d').putImageData(pixels, 0, 0);
    else canvas.getContext('2d').drawImage(loader, 0, 0, canvas.width, canvas.height);
    releasePlayer(loader);
    // A data address: the page's own scheme serves no blob addresses.
    if (page.list.some((e) => e.name === name)) {
      posters.set(name, canvas.toDataURL('image/jpeg', 0.85));
      video.poster = posters.get(name);
    }
  }
  releasePlayer(loader);
}

// The preview is loaded by a player that is never part of the page, so
// no frame of it is ever composited: only its frame drawn small stays.
function loadPreviews() {
  while (page.previewsLoading < PREVIEWS_AT_ONCE && page.previewQueue.length) {
    const video = page.previewQueue.shift();
    if (!previewsInView.has(video) || video.loader) continue;
    page.previewsLoading += 1;
    let timer = null;
    const name = video.closest('.clip-card').dataset.name;
    const loader = document.createElement('video');
    loader.muted = true;
    loader.preload = 'metadata';
    video.loader = loader;
    const done = () => {
      if (timer === null) return;
      clearTimeout(timer);
      timer = null;
      loader.removeEventListener('loadeddata', shown);
      loader.removeEventListener('seeked', shown);
      loader.removeEventListener('error', failedPreview);
      video.previewDone = null;
      video.loader = null;
      page.previewsLoading -= 1;
      loadPreviews();
    };
    // The frame at one second once the start position is reached.
    let taken = false;
    const shown = () => {
      if (loader.seeking || taken) return;
      taken = true;
      loader.removeEventListener('seeked', shown);
      keepFrame(loader, video, name).catch(() => releasePlayer(loader)).finally(done);
    };
    const failedPreview = () => { releasePlayer(loader); done(); };
    timer = setTimeout(failedPreview, PREVIEW_WAIT_MS);
    video.previewDone = () => { releasePlayer(loader); done(); };
    loader.addEventListener('loadeddata', shown);
    loader.addEventListener('seeked', shown);
    loader.addEventListener('error', failedPreview);
    loader.src = video.dataset.src;
  }
}

function openClipViewer(name) {
  const e = page.list.find((x) => x.name === name);
  if (!e) return;
  page.viewerName = name;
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
  const was = page.viewerName !== null;
  page.viewerName = null;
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
      if (page.viewerName === name) closeClipViewer();
      return run('delete_clip', { name }, () => {
        posters.delete(name);
        return loadClips();
      });
    default:
      return undefined;
  }
}

// ---- replay panel ----

export function renderReplayPanel() {
  if (!page.settings) return;
  $('rp-enabled').checked = page.settings.enabled === true;
  $('rp-audio').checked = page.settings.audio === true;
  for (const [id, value] of [['rp-seconds', page.settings.seconds], ['rp-quality', page.settings.quality], ['rp-fps', page.settings.fps]]) {
    for (const b of $(id).querySelectorAll('button[data-v]')) b.classList.toggle('active', b.dataset.v === String(value));
  }
  for (const id of ['rp-seconds', 'rp-quality', 'rp-fps', 'rp-audio']) {
    $(id).closest('.row').classList.toggle('disabled', page.settings.enabled !== true);
  }
  const status = replayStatus(page.settings, page.recording);
  const el = $('rp-status');
  // Ready, but without a sound server the clips would be silent: say so.
  const silent = page.settings.enabled === true && page.settings.audio === true && soundMissing();
  el.textContent = silent ? `${tr(status.key)} ${tr('replayNoSound')}` : tr(status.key);
  el.classList.toggle('warn', silent);
  el.classList.toggle('rec', status.rec);
  renderClipHint();
}

async function saveReplaySetting(field, value) {
  if (!page.settings) return;
  try {
    const stored = await invoke('set_replay_settings', { settings: changedSettings(page.settings, field, value) });
    if (stored && typeof stored === 'object') page.settings = stored;
    renderReplayPanel();
    // A sound server may have started since it was last asked.
    if ((field === 'enabled' || field === 'audio') && value === true) loadMediaInfo();
  } catch (_) {
    renderReplayPanel();
    $('rp-status').textContent = tr('shotFailed');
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
  $('cl-view-open').addEventListener('click', () => { if (page.viewerName !== null) clipAction('open', page.viewerName); });
  $('cl-view-close').addEventListener('click', closeClipViewer);
  $('cl-view').addEventListener('click', (ev) => { if (ev.target === ev.currentTarget) closeClipViewer(); });
  document.addEventListener('keydown', (ev) => {
    if (ev.key === 'Escape' && page.viewerName !== null) closeClipViewer();
  });

  $('rp-enabled').addEventListener('change', () => saveReplaySetting('enabled', $('rp-enabled').checked));
  $('rp-audio').addEventListener('change', () => saveReplaySetting('audio', $('rp-audio').checked));
  wireSegmented('rp-seconds', 'seconds', true);
  wireSegmented('rp-quality', 'quality', false);
  wireSegmented('rp-fps', 'fps', true);

  listen(EVENTS.replayState, ({ payload }) => {
    page.recording = payload === true;
    renderReplayPanel();
  });
  listen(EVENTS.clipSaved, () => { if (isShown()) loadClips(); });
  listen(EVENTS.replayError, ({ payload }) => { if (payload === ERRORS.noSoundServer) noteNoSound(); });
  onMediaTexts(() => {
    renderClipHint();
    renderReplayPanel();
  });
  listen(EVENTS.langChanged, () => renderReplayPanel());

  try {
    const got = await invoke('get_replay_settings');
    if (got && typeof got === 'object') page.settings = got;
    page.recording = (await invoke('replay_recording')) === true;
  } catch (_) { /* what was not answered keeps its value */ }
  renderReplayPanel();
}
