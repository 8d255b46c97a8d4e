// The screenshots page: a card per screenshot, the viewer, copy, open and
// delete. The files are the native side's (list_screenshots and friends).
import { invoke, listen } from '../bridge.js';
import { tr } from '../icons.js';
import { escapeHtml } from '../html.js';
import { pageToast, runCommand, setConfirming, drawCards, watchInView } from './media-page.js';
import { shotCountText, renderShotCard, shotViewerTitle } from './shots-model.js';
import { EVENTS } from '../events.js';

const page = {
  list: [],
  viewerName: null,
  stopDrawing: () => {},
  watcher: null,
  order: new Map(), // name -> place in the list
  failedThumbs: new Set(),
  scrolled: -Infinity, // when the page last scrolled
};

// Thumbnails by name, kept across reloads and dropped when the shot is
// deleted; beyond THUMBS_KEPT the least recently shown go first, so years
// of shots do not keep every picture in memory.
const THUMBS_KEPT = 120;
const thumbCache = new Map();
// Thumbnails are asked for as their cards come near the view, a few at a
// time, those earliest in the list first.
const THUMBS_AT_ONCE = 4;
const wanted = new Set();
const queued = new Set();
const asked = new Set();

function cachedThumb(name) {
  const url = thumbCache.get(name);
  if (url !== undefined) {
    thumbCache.delete(name);
    thumbCache.set(name, url);
  }
  return url;
}

function keepThumb(name, url) {
  thumbCache.delete(name);
  thumbCache.set(name, url);
  for (const old of thumbCache.keys()) {
    if (thumbCache.size <= THUMBS_KEPT) break;
    if (!wanted.has(old)) thumbCache.delete(old);
  }
}

const $ = (id) => document.getElementById(id);

export const showShotToast = pageToast('sh-toast');

const failed = () => showShotToast(tr('shotFailed'), true);

export async function loadShots() {
  let got = [];
  try {
    got = await invoke('list_screenshots');
  } catch (_) { /* an empty page */ }
  page.list = Array.isArray(got) ? got.filter((e) => e && typeof e.name === 'string') : [];
  $('sh-count').textContent = shotCountText(page.list, tr);
  page.stopDrawing();
  if (page.watcher) page.watcher.stop();
  wanted.clear();
  queued.clear();
  // A shot whose file cannot be read has no thumbnail to ask for.
  page.failedThumbs = new Set(page.list.filter((e) => typeof e.error === 'string').map((e) => e.name));
  page.order = new Map(page.list.map((e, i) => [e.name, i]));
  // Cards are drawn without pictures; those near the view get theirs.
  const grid = $('sh-grid');
  if (!page.list.length) {
    grid.innerHTML = `<div class="empty-row">${escapeHtml(tr('shotEmpty'))}</div>`;
    return;
  }
  page.watcher = watchInView(grid, '100% 0px',
    (card) => thumbInView(card.querySelector('img[data-thumb]')), (card) => thumbOutOfView(card.querySelector('img[data-thumb]')));
  page.stopDrawing = drawCards(grid, page.list, (e) => renderShotCard(e, undefined, tr), page.watcher.watch, page.watcher.forget);
}

const thumbImg = (name) => $('sh-grid').querySelector(`img[data-thumb="${CSS.escape(name)}"]`);

// While the list is being scrolled, a card near the view asks for its
// thumbnail only once it has stayed there a moment: cards the player drags
// past ask for nothing, and the pictures of those the list stops at come
// first. Each answer is a string of some hundreds of kilobytes that the
// page's memory keeps until the engine next collects it.
const SETTLE_MS = 150;
function thumbInView(img) {
  const name = img.dataset.thumb;
  wanted.add(name);
  const url = cachedThumb(name);
  if (url !== undefined) {
    img.src = url;
    return;
  }
  if (page.failedThumbs.has(name)) return;
  const still = SETTLE_MS - (performance.now() - page.scrolled);
  if (still > 0) {
    setTimeout(() => { if (wanted.has(name)) thumbInView(thumbImg(name) ?? img); }, still);
    return;
  }
  queued.add(name);
  askThumbs();
}

// Far from view the picture is let go; the cache may keep its text.
function thumbOutOfView(img) {
  wanted.delete(img.dataset.thumb);
  queued.delete(img.dataset.thumb);
  img.removeAttribute('src');
}

// A thumbnail that fails leaves its card without one until the next load.
function askThumbs() {
  while (asked.size < THUMBS_AT_ONCE && queued.size) {
    let name = null;
    for (const n of queued) if (name === null || (page.order.get(n) ?? Infinity) < (page.order.get(name) ?? Infinity)) name = n;
    queued.delete(name);
    if (asked.has(name)) continue;
    asked.add(name);
    invoke('screenshot_thumb', { name }).then((url) => {
      if (typeof url !== 'string') return;
      keepThumb(name, url);
      const img = wanted.has(name) ? thumbImg(name) : null;
      if (img) img.src = url;
    }, () => { page.failedThumbs.add(name); }).finally(() => {
      asked.delete(name);
      askThumbs();
    });
  }
}

async function openShotViewer(name) {
  page.viewerName = name;
  const e = page.list.find((x) => x.name === name);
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
    if (page.viewerName === name && typeof full === 'string') img.src = full;
  } catch (_) {
    failed();
  }
}

// Answers whether the viewer was open.
export function closeShotViewer() {
  const was = page.viewerName !== null;
  page.viewerName = null;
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
      return run('copy_screenshot', { name }, () => showShotToast(tr('shotCopied'), false));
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
        if (page.viewerName === name) closeShotViewer();
        return loadShots();
      });
    default:
      return undefined;
  }
}

export function wireShotsPage(isShown) {
  $('sh-grid').closest('.content')?.addEventListener('scroll', () => { page.scrolled = performance.now(); }, { passive: true });
  $('sh-grid').addEventListener('click', (ev) => {
    const btn = ev.target.closest('[data-act]');
    const card = btn && btn.closest('.shot-card[data-name]');
    if (card) shotAction(btn.dataset.act, card.dataset.name, btn);
  });
  $('sh-folder').addEventListener('click', () => run('open_screenshot', { name: null }));
  $('sh-view-copy').addEventListener('click', () => { if (page.viewerName !== null) shotAction('copy', page.viewerName); });
  $('sh-view-open').addEventListener('click', () => { if (page.viewerName !== null) shotAction('open', page.viewerName); });
  $('sh-view-close').addEventListener('click', closeShotViewer);
  $('sh-view').addEventListener('click', (ev) => { if (ev.target === ev.currentTarget) closeShotViewer(); });
  document.addEventListener('keydown', (ev) => {
    if (ev.key === 'Escape' && page.viewerName !== null) closeShotViewer();
  });
  listen(EVENTS.screenshotTaken, () => { if (isShown()) loadShots(); });
  listen(EVENTS.screenshotError, () => failed());
}
