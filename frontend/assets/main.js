// The main window: title bar, navigation rail, page switching and start-up.
// Each page of main/ is two modules: <page>-model.js holds its pure model
// (no document, tested in node) and <page>.js draws it and wires its events.
import { revealPage } from './main/reveal.js';
import './window.js';
import { invoke, listen, windowOp, openUrl } from './bridge.js';
import { tr, currentLanguage, applyTranslations, fillIconPlaceholders } from './icons.js';
import { shell, charName } from './main/state.js';
import { afterLoad, readStoredJson, formatRate, clockTime } from './main/util.js';
import { loadRates, dropFormerServiceUrl, loadToken, loadServiceUrl, apiConfig } from './main/api.js';
import { renderHome, renderFocus, showLogStatus, hideLogStatus } from './main/home.js';
import { wireSettings, markLanguage } from './main/settings.js';
import { loadSession, initSessionTracker, renderSession } from './main/session.js';
import { initZoneHistory, renderZones } from './main/zones.js';
import { setGameInFront, refreshTicker } from './main/ticker.js';
import { initNotebookPage, refreshNotebook } from './main/notebook.js';
import { initCalculatorsPage, refreshConverterRates } from './main/calculators.js';
import { initHotkeySection, renderHotkeyLists } from './main/hotkeys.js';
import { wireShotsPage, loadShots, closeShotViewer } from './main/shots.js';
import { wireClipsPage, loadClips, closeClipViewer, renderReplayPanel } from './main/clips.js';
import { initUpdateBanner, redrawUpdateBanner } from './main/update.js';
import { initPatchNotes, loadPatchNotes, patchNoteBack } from './main/patchnotes.js';
import { initGuides, showGuideList, guideBack } from './main/guides.js';
import { startBoard, renderBoard } from './main/board.js';
import { startMarket, loadMarket, closeItem } from './main/currency.js';
import { initMarket, enterMarket, redrawMarket } from './main/market.js';
import { initLootFilterPage, refreshLootFilter } from './main/lootfilter.js';
import { wireQuit } from './main/saves.js';
import { currencyPictureFailed } from './trade/display.js';
import { renderMediaTexts, loadMediaInfo } from './main/media-texts.js';
import { EVENTS } from './events.js';

export { readStoredJson };

// Per-page routines: enter runs each time the page is shown, back closes its
// detail view (answering whether it did), relang redraws it after a language
// switch while shown.
const pages = {
  // The progress may have been stored since the last render.
  home: { enter: () => renderHome() },
  zones: { enter: () => renderZones() },
  notes: { enter: () => refreshNotebook() },
  calc: { enter: () => refreshConverterRates() },
  shots: { enter: () => loadShots(), back: () => closeShotViewer() },
  clips: { enter: () => loadClips(), back: () => closeClipViewer() },
  patchnotes: { enter: () => loadPatchNotes(), back: patchNoteBack, relang: () => loadPatchNotes({ force: true }) },
  guides: { enter: (sub) => showGuideList(sub), back: guideBack, relang: () => showGuideList() },
  board: { enter: () => renderBoard(), relang: () => renderBoard() },
  currency: { enter: () => loadMarket(), back: closeItem, relang: () => loadMarket({ force: true }) },
  market: { enter: () => enterMarket() },
  // A sign-in made since the start may be one for this session only.
  settings: { enter: () => renderApiNote() },
  lootfilter: { enter: () => refreshLootFilter(), relang: () => refreshLootFilter() },
};

const $ = (id) => document.getElementById(id);

// ---- rail ----

const collapsed = new Set();

function setGroupCollapsed(group, on) {
  if (on) collapsed.add(group);
  else collapsed.delete(group);
  const items = document.querySelector(`.rail-items[data-group="${group}"]`);
  const head = document.querySelector(`.rail-group[data-group="${group}"]`);
  if (items) items.hidden = on;
  if (head) head.classList.toggle('collapsed', on);
  markRailOverflow();
  try {
    localStorage.setItem('railCollapsed', JSON.stringify([...collapsed]));
  } catch (_) { /* not stored */ }
}

function wireRail() {
  const stored = readStoredJson('railCollapsed', []);
  const initial = new Set(Array.isArray(stored) ? stored.filter((g) => typeof g === 'string') : []);
  for (const head of document.querySelectorAll('.rail-group[data-group]')) {
    const g = head.dataset.group;
    if (initial.has(g)) collapsed.add(g);
    const items = document.querySelector(`.rail-items[data-group="${g}"]`);
    if (items) items.hidden = initial.has(g);
    head.classList.toggle('collapsed', initial.has(g));
    head.addEventListener('click', () => setGroupCollapsed(g, !collapsed.has(g)));
  }
  for (const nav of document.querySelectorAll('.nav[data-page]')) {
    nav.addEventListener('click', () => showPage(nav.dataset.page));
  }
  const box = document.querySelector('.rail-scroll');
  box.addEventListener('scroll', markRailOverflow, { passive: true });
  new ResizeObserver(markRailOverflow).observe(box);
  markRailOverflow();
}

// The rail's scroll bar is hidden, so its edges fade where more entries lie
// beyond them: the entries below the fold are not taken for missing.
function markRailOverflow() {
  const box = document.querySelector('.rail-scroll');
  box.classList.toggle('more-above', box.scrollTop > 1);
  box.classList.toggle('more-below', box.scrollTop + box.clientHeight < box.scrollHeight - 1);
}

// Brings a rail entry fully into the rail's view (a page opened by a hotkey
// may have its entry below the fold). Only the rail scrolls, never the window.
function revealRailEntry(entry) {
  const box = entry.closest('.rail-scroll');
  if (!box) return;
  const b = box.getBoundingClientRect();
  const e = entry.getBoundingClientRect();
  const edge = 32; // clear of the fade above and the chevron strip below
  if (e.top < b.top + (box.scrollTop > 0 ? edge : 0)) box.scrollTop -= b.top + edge - e.top;
  else if (e.bottom > b.bottom - edge) box.scrollTop += e.bottom - (b.bottom - edge);
  markRailOverflow();
}

export function showPage(id) {
  const pageId = String(id);
  if (!document.querySelector(`section.page[data-body="${CSS.escape(pageId.split(':')[0])}"]`)) return;
  let entry = null;
  for (const nav of document.querySelectorAll('.nav[data-page]')) {
    const on = nav.dataset.page === pageId;
    nav.classList.toggle('active', on);
    if (on) entry = nav;
  }
  const group = entry && entry.closest('.rail-items');
  if (group && collapsed.has(group.dataset.group)) setGroupCollapsed(group.dataset.group, false);
  if (entry) revealRailEntry(entry);
  const colon = pageId.indexOf(':');
  const name = colon < 0 ? pageId : pageId.slice(0, colon);
  const sub = colon < 0 ? null : pageId.slice(colon + 1);
  for (const sec of document.querySelectorAll('section.page')) {
    const on = sec.dataset.body === name;
    if (on) fillIconPlaceholders(sec);
    sec.hidden = !on;
  }
  // Another page opens at its top, not where the last one was scrolled to.
  if (pageId !== shell.current) document.querySelector('main.content').scrollTop = 0;
  renderSession();
  shell.current = pageId;
  const hooks = pages[name];
  if (hooks && hooks.enter) hooks.enter(sub);
  refreshTicker();
}

export function closeDetailView() {
  const name = shell.current.split(':')[0];
  const hooks = pages[name];
  return Boolean(hooks && hooks.back && hooks.back());
}

function wireBack() {
  document.addEventListener('mouseup', (e) => {
    if (e.button === 3 && closeDetailView()) e.preventDefault();
  });
  document.addEventListener('keydown', (e) => {
    if (e.altKey && e.key === 'ArrowLeft' && closeDetailView()) e.preventDefault();
  });
}

// ---- title bar ----

function wireWindowButtons() {
  $('win-min').addEventListener('click', () => windowOp('minimize'));
  $('win-max').addEventListener('click', () => windowOp('toggle_maximize'));
  // Hides to the tray; without a tray the native side quits instead.
  $('win-close').addEventListener('click', () => windowOp('close'));
}

function currencyImg(id, label) {
  const img = document.createElement('img');
  img.src = `/currency/${id}.png`;
  img.alt = label;
  img.title = label;
  img.width = 20;
  img.height = 20;
  img.draggable = false;
  return img;
}

function bold(v) {
  const b = document.createElement('b');
  b.textContent = v;
  return b;
}

export async function refreshTitleRates() {
  let r;
  try {
    r = await loadRates();
  } catch (_) {
    return;
  }
  if (!r || typeof r !== 'object' || typeof r.exalted !== 'number') return;
  // Pictures drawn before the window has loaded would hold up its start.
  if (document.readyState !== 'complete') await new Promise((done) => afterLoad(done));
  const area = $('tb-rates');
  const parts = [bold('1'), currencyImg('divine', 'Divine Orb'), document.createTextNode('='),
    bold(formatRate(r.exalted)), currencyImg('exalted', 'Exalted Orb')];
  if (typeof r.chaos === 'number') {
    const sep = document.createElement('span');
    sep.className = 'sep';
    parts.push(sep, bold(formatRate(r.chaos)), currencyImg('chaos', 'Chaos Orb'));
  }
  area.replaceChildren(...parts);
  const hour = Number(r.hour);
  const h = Number.isFinite(hour) ? clockTime(hour * 1000, currentLanguage()) : '';
  area.title = tr('ratesTip', { l: String(r.league ?? ''), h });
  area.hidden = false;
}

// ---- links ----

function wireExternalLinks() {
  document.addEventListener('click', (e) => {
    const a = e.target.closest && e.target.closest('a[data-ext][href]');
    if (!a) return;
    e.preventDefault();
    openUrl(a.href);
  });
}

// ---- pictures from the web ----

// Pictures from other hosts may not load (offline, a blocked host): a
// currency's gives way to its name, a cover or an icon to a dark placeholder
// of the same size, never the engine's broken-picture sign.
function wirePictureFallbacks() {
  document.addEventListener('error', (e) => {
    const img = e.target;
    if (!(img instanceof HTMLImageElement) || currencyPictureFailed(img)) return;
    if (img.classList.contains('gd-cover')) {
      const none = document.createElement('div');
      none.className = 'gd-cover gd-cover-none';
      img.replaceWith(none);
    } else if (img.classList.contains('cm-ic')) {
      const none = document.createElement('span');
      none.className = `${img.className} none`;
      img.replaceWith(none);
    } else if (img.classList.contains('gd-hero')) {
      img.remove();
    }
  }, true);
}

// ---- language ----

function redrawAfterLanguage() {
  renderHome();
  redrawUpdateBanner();
  renderReplayPanel();
  renderHotkeyLists();
  renderSession();
  refreshNotebook();
  renderZones();
  refreshConverterRates();
  renderApiNote();
  redrawMarket();
  const hooks = pages[shell.current.split(':')[0]];
  if (hooks && hooks.relang) hooks.relang(shell.current.split(':')[1] ?? null);
}

function renderApiNote() {
  const show = Boolean(apiConfig.token) && !apiConfig.tokenPersistent;
  $('api-session-row').hidden = !show;
  $('api-session-note').textContent = show ? tr('apiSessionOnly') : '';
}

// ---- start ----

// The first paint draws the icons of what is shown at start only: a page
// hidden then gets its icons when first shown (showPage), and every page has
// them once the window has loaded.
function fillIconsAtStart() {
  fillIconPlaceholders(document, 'section.page[hidden]');
  const rest = () => setTimeout(() => fillIconPlaceholders(), 0);
  if (document.readyState === 'complete') rest();
  else window.addEventListener('load', rest, { once: true });
}

export async function startMainWindow() {
  fillIconsAtStart();
  applyTranslations();
  renderMediaTexts();
  loadMediaInfo();
  markLanguage();
  windowOp('app_version').then((v) => {
    const version = typeof v === 'string' ? v : '';
    $('version').textContent = version;
    $('version-foot').textContent = version;
  }, () => {});
  initHotkeySection();
  initSessionTracker(charName);
  initNotebookPage(charName);
  initCalculatorsPage();
  initZoneHistory(charName);
  wireShotsPage(() => shell.current === 'shots');
  wireClipsPage(() => shell.current === 'clips');
  initPatchNotes();
  initGuides();
  startBoard(charName, () => shell.focused);
  startMarket();
  initMarket();
  initLootFilterPage();
  loadToken().then(renderApiNote, () => {});
  initUpdateBanner();

  const path = readStoredJson('logPath', '');
  $('log-path').value = typeof path === 'string' ? path : '';
  try {
    shell.game = await invoke('start_watch', { custom: typeof path === 'string' ? path : '' });
    hideLogStatus();
  } catch (e) {
    showLogStatus(String(e));
  }
  renderHome();
}

// Module state first, then the frame, then the start routine.
loadSession();
dropFormerServiceUrl();
loadServiceUrl();
wireWindowButtons();
wireRail();
listen(EVENTS.openPage, ({ payload }) => showPage(payload));
wireBack();
wireExternalLinks();
wirePictureFallbacks();
wireQuit();
wireSettings({ redraw: redrawAfterLanguage, afterReset: () => renderHome() });
// The overlay stores the act progress on the same game-state event on which
// home renders; whichever window handles it first, home follows the write.
window.addEventListener('storage', (e) => {
  if (e.key === null || e.key.startsWith('progress:')) renderHome();
});
listen(EVENTS.gameState, ({ payload }) => {
  shell.game = payload && typeof payload === 'object' ? payload : null;
  renderHome();
});
listen(EVENTS.gameFocus, ({ payload }) => {
  shell.focused = payload === true;
  setGameInFront(shell.focused);
  renderFocus();
});
refreshTitleRates();
setInterval(refreshTitleRates, 20 * 60 * 1000);
startMainWindow();
// What start-up draws at once is in place.
revealPage();
