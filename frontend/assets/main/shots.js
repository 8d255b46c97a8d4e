// The screenshots page: a card per screenshot, the viewer, copy, open and
// delete. The files are the native side's (list_screenshots and friends).
import { invoke, listen } from '../bridge.js';
import { translate } from '../icons.js';
import { escapeHtml } from './util.js';
import { pageToast, runCommand, setConfirming } from './media-page.js';
import { shotCountText, renderShotCard, shotViewerTitle } from './shots-model.js';

let list = [];
// Thumbnails by name; kept across reloads, dropped when the shot is deleted.
const thumbCache = new Map();
let viewerName = null;

const $ = (id) => document.getElementById(id);
const t = (key, values) => translate(key, values) ?? '';

export const showShotToast = pageToast('sh-toast');

const failed = () => showShotToast(t('shotFailed'), true);

export async function loadShots() {
  let got = [];
  try {
    got = await invoke('list_screenshots');
  } catch (_) { /* an empty page */ }
  list = Array.isArray(got) ? got.filter((e) => e && typeof e.name === 'string') : [];
  $('sh-count').textContent = shotCountText(list, t);
  $('sh-grid').innerHTML = list.length
    ? list.map((e) => renderShotCard(e, thumbCache.get(e.name), t)).join('')
    : `<div class="empty-row">${escapeHtml(t('shotEmpty'))}</div>`;
  loadThumbs(list);
}

// One request at a time; a thumbnail that fails leaves its card without one.
async function loadThumbs(entries) {
  for (const e of entries) {
    if (thumbCache.has(e.name) || typeof e.error === 'string') continue;
    let url;
    try {
      url = await invoke('screenshot_thumb', { name: e.name });
    } catch (_) {
      continue;
    }
    if (typeof url !== 'string') continue;
    thumbCache.set(e.name, url);
    const img = $('sh-grid').querySelector(`img[data-thumb="${CSS.escape(e.name)}"]`);
    if (img) img.src = url;
  }
}

async function openShotViewer(name) {
  viewerName = name;
  const e = list.find((x) => x.name === name);
  $('sh-view-title').textContent = shotViewerTitle(e, name);
  const img = document.createElement('img');
  img.alt = e && typeof e.zone === 'string' && e.zone ? e.zone : name;
  const cached = thumbCache.get(name);
  if (cached) img.src = cached;
  $('sh-view-pic').replaceChildren(img);
  $('sh-view').hidden = false;
  try {
    const full = await invoke('screenshot_full', { name });
    // Dropped when the viewer moved on meanwhile.
    if (viewerName === name && typeof full === 'string') img.src = full;
  } catch (_) {
    failed();
  }
}

// Answers whether the viewer was open.
export function closeShotViewer() {
  const was = viewerName !== null;
  viewerName = null;
  $('sh-view').hidden = true;
  $('sh-view-pic').replaceChildren();
  return was;
}

const run = (name, args, done) => runCommand(name, args, failed, done);

export function shotAction(act, name, btn) {
  switch (act) {
    case 'view':
      return openShotViewer(name);
    case 'copy':
      return run('copy_screenshot', { name }, () => showShotToast(t('shotCopied'), false));
    case 'open':
      return run('open_screenshot', { name });
    case 'delete':
      if (btn && !btn.classList.contains('confirm')) {
        setConfirming(btn, true);
        return undefined;
      }
      if (btn) clearTimeout(btn.confirmTimer);
      return run('delete_screenshot', { name }, () => {
        thumbCache.delete(name);
        if (viewerName === name) closeShotViewer();
        return loadShots();
      });
    default:
      return undefined;
  }
}

export function wireShotsPage(isShown) {
  $('sh-grid').addEventListener('click', (ev) => {
    const btn = ev.target.closest('[data-act]');
    const card = btn && btn.closest('.shot-card[data-name]');
    if (card) shotAction(btn.dataset.act, card.dataset.name, btn);
  });
  $('sh-folder').addEventListener('click', () => run('open_screenshot', { name: null }));
  $('sh-view-copy').addEventListener('click', () => { if (viewerName !== null) shotAction('copy', viewerName); });
  $('sh-view-open').addEventListener('click', () => { if (viewerName !== null) shotAction('open', viewerName); });
  $('sh-view-close').addEventListener('click', closeShotViewer);
  $('sh-view').addEventListener('click', (ev) => { if (ev.target === ev.currentTarget) closeShotViewer(); });
  document.addEventListener('keydown', (ev) => {
    if (ev.key === 'Escape' && viewerName !== null) closeShotViewer();
  });
  listen('screenshot-taken', () => { if (isShown()) loadShots(); });
  listen('screenshot-error', () => failed());
}
