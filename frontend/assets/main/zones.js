// Draws the zone history and keeps its document in the store.
import { invoke, listen } from '../bridge.js';
import { translate, tr } from '../icons.js';
import { escapeHtml } from '../html.js';
import { dayTime, setText } from './util.js';
import { everySecondWhileSeen, refreshTicker } from './ticker.js';
import { formatDuration } from './session-model.js';
import { confirmDialog } from './dialog.js';
import { flushOnQuit } from './saves.js';
import {
  parseZonesDoc, newHistory, onZoneLogEvent, onZoneGameRunning, pruneForSave, clearHistory,
  zoneDuration, zonesView, zonesTime,
} from './zones-model.js';
import { EVENTS } from '../events.js';

// Rows drawn beyond each edge of the view.
const MARGIN = 8;

const page = {
  hist: newHistory(),
  loaded: false,
  // Set while the stored document exists but could not be read: saving then
  // would replace the player's history with what this run has seen.
  readError: null,
  filter: 'all',
  charName: () => null,
  saveTimer: null,
  // Counts the saves started: one that waited for the stored document to be
  // read again gives way to any started since, which writes what is newer.
  saveSeq: 0,
  // The save under way, if any.
  writing: Promise.resolve(),
  section: null,
  // What the last full drawing left for the clock: the total without the
  // zone being played (a tick adds up nothing again).
  clock: null,
  // The rows of the shown set, newest first. Only those near the view are in
  // the table (rows have one height and the columns fixed widths, so what is
  // drawn never moves the rest); spacer rows stand for the others, so the
  // page scrolls as if all were there.
  rows: [],
  rowPx: 32, // measured from a drawn row
  // { from, to, total, rows: their markup } of the rows in the table, or { empty }.
  drawn: null,
  // The ticking texts: the total's, and the live row's while it is drawn.
  totalText: null,
  liveText: null,
};

const $ = (id) => document.getElementById(id);

async function readDoc() {
  try {
    const raw = await invoke('store_read', { name: 'zones' });
    if (raw !== null && typeof raw !== 'string') return { ok: false, error: 'bad_response' };
    const parsed = parseZonesDoc(raw);
    return parsed.ok ? { ok: true, entries: parsed.entries } : { ok: false, error: 'bad_json' };
  } catch (e) {
    return { ok: false, error: String(e) };
  }
}

function showReadError() {
  const box = $('zh-read-error');
  if (!box) return;
  box.hidden = !page.readError;
  if (page.readError) $('zh-read-error-text').textContent = tr('zhReadFailed', { e: page.readError });
  $('zh-retry').textContent = tr('zhRetry');
  $('zh-replace').textContent = tr('zhReplace');
}

// Reads the stored document again; when it reads now, this run's entries
// join it. True when nothing stands in the way of saving.
async function recover() {
  if (!page.readError) return true;
  const r = await readDoc();
  if (!page.readError) return true;
  if (!r.ok) {
    page.readError = r.error;
    showReadError();
    return false;
  }
  page.hist.entries = r.entries.concat(page.hist.entries);
  page.readError = null;
  showReadError();
  renderZones();
  return true;
}

// The player chose to give up the unreadable document (after a confirm):
// `change` is made to the list and its save starts at once, before any save
// still reading the old document can go on.
async function replaceStored(message, change = () => {}) {
  const ok = await confirmDialog({
    title: tr('zhReplaceTitle'),
    message,
    ok: tr('zhReplaceOk'),
    danger: true,
  });
  if (!ok || !page.readError) return false;
  page.readError = null;
  change();
  startSave();
  showReadError();
  renderZones();
  return true;
}

export async function loadZones() {
  const r = await readDoc();
  if (r.ok) {
    page.hist = newHistory(r.entries);
    page.readError = null;
  } else {
    page.hist = newHistory([]);
    page.readError = r.error;
  }
  page.loaded = true;
  showReadError();
}

async function saveNow(seq) {
  if (!page.loaded) return;
  if (!(await recover())) return;
  if (seq !== page.saveSeq) return;
  const { hist } = page;
  const before = hist.entries.length;
  const data = pruneForSave(hist, Date.now());
  // Entries too old to keep leave the page as they leave the document.
  if (hist.entries.length !== before) renderZones();
  try {
    await invoke('store_write', { name: 'zones', data });
  } catch (_) { /* the next save writes the whole list again */ }
}

// A save now takes the place of one still waiting.
function startSave() {
  clearTimeout(page.saveTimer);
  page.saveTimer = null;
  page.writing = saveNow(++page.saveSeq);
  return page.writing;
}

export function scheduleZonesSave() {
  clearTimeout(page.saveTimer);
  page.saveTimer = setTimeout(startSave, 800);
}

// Writes a save that is still waiting, and waits for the write under way.
export async function flushZones() {
  if (page.saveTimer) startSave();
  await page.writing;
}

const visible = () => {
  page.section ||= document.querySelector('.page[data-body="zones"]');
  return Boolean(page.section && !page.section.hidden);
};

const scroller = () => $('zh-list').closest('.content');

// The text node of an element that holds only text, made when missing.
function textOf(el) {
  if (!el) return null;
  if (!(el.childNodes.length === 1 && el.firstChild.nodeType === Node.TEXT_NODE)) el.textContent = el.textContent || ' ';
  return el.firstChild;
}

// Writes a text node only when it changes: a tick then changes the
// characters and nothing of the page's structure.
function setData(node, value) {
  if (node && node.data !== value) node.data = value;
}

function rowHtml(e, i, now, cut, unknown) {
  const { hist } = page;
  const live = e === hist.open;
  const name = e.name === null || e.name === undefined ? e.code : e.name;
  const code = e.name !== null && e.name !== undefined ? `<span class="zh-code">${escapeHtml(e.code)}</span>` : '';
  const d = zoneDuration(hist, e, now);
  let time = d === null ? `<span class="muted" title="${cut}">—</span>` : formatDuration(d);
  if (live) time = `<span class="zh-clock">${time}</span>`;
  let deaths = '0';
  if (e.deathsUnknown) deaths = `<span class="muted" title="${unknown}">—</span>`;
  else if (Number(e.deaths) > 0) deaths = `<span class="dead">${escapeHtml(e.deaths)}</span>`;
  const loading = e.loading === null || e.loading === undefined ? '—' : `${escapeHtml(e.loading)} sn`;
  const who = e.char ? `<td class="zh-char" title="${escapeHtml(e.char)}">${escapeHtml(e.char)}</td>` : '<td>—</td>';
  return `<tr aria-rowindex="${i + 2}"${live ? ' class="active"' : ''}>`
    + `<td class="zh-name" title="${escapeHtml(name)}">${live ? '<span class="live"></span>' : ''}${escapeHtml(name)}${code}</td>`
    + `<td>${escapeHtml(translate(`kind_${e.kind}`) ?? e.kind)}</td>`
    + `<td>${e.level === null || e.level === undefined ? '—' : escapeHtml(e.level)}</td>`
    + `<td class="r">${time}</td><td class="r">${deaths}</td><td class="r">${loading}</td>`
    + `${who}<td class="muted">${escapeHtml(dayTime(Number(e.enter)))}</td></tr>`;
}

const spacer = (n) => (n > 0
  ? `<tr class="zh-pad" aria-hidden="true"><td colspan="8" style="height:${n * page.rowPx}px"></td></tr>` : '');

// The rows the view shows now, as indexes into page.rows.
function inView() {
  const { rows, rowPx } = page;
  const box = scroller();
  if (!box) return { first: 0, last: Math.min(rows.length, 40) };
  const view = box.getBoundingClientRect();
  const top = view.top - $('zh-list').getBoundingClientRect().top;
  const first = Math.min(rows.length, Math.max(0, Math.floor(top / rowPx)));
  const last = Math.min(rows.length, Math.max(first, Math.ceil((top + view.height) / rowPx)));
  return { first, last };
}

// Draws the rows the view needs when they are not those drawn, or with
// `force` when the rows themselves may have changed: then only the rows whose
// markup changed are written again.
function drawRows(force) {
  const { rows, drawn } = page;
  const body = $('zh-list');
  const { first, last } = inView();
  if (!force && drawn && drawn.rows && first >= drawn.from && last <= drawn.to) return;
  const from = Math.max(0, first - MARGIN);
  const to = Math.min(rows.length, last + MARGIN);
  const now = Date.now();
  const cut = escapeHtml(translate('zhCut') ?? '');
  const unknown = escapeHtml(translate('zhDeathUnknown') ?? '');
  const html = [];
  for (let i = from; i < to; i++) html.push(rowHtml(rows[i], i, now, cut, unknown));
  if (drawn && drawn.rows && drawn.from === from && drawn.to === to && drawn.total === rows.length) {
    const trs = body.children;
    const skip = from > 0 ? 1 : 0; // the spacer above
    for (let k = 0; k < html.length; k++) if (html[k] !== drawn.rows[k]) trs[k + skip].outerHTML = html[k];
  } else {
    body.innerHTML = spacer(from) + html.join('') + spacer(rows.length - to);
  }
  page.drawn = { from, to, total: rows.length, rows: html };
  page.liveText = textOf(body.querySelector('tr.active .zh-clock'));
}

// Scrolling brings other rows into view.
function onScroll() {
  if (page.drawn && page.rows.length && visible()) drawRows(false);
}

// Once a second only the zone being played moves: the total and, while its
// row is drawn, the row's time.
function tickZones() {
  if (!visible() || !page.loaded) return;
  const { hist, clock } = page;
  if (!clock || !hist.open) {
    renderZones();
    return;
  }
  const now = Date.now();
  setData(page.totalText, zonesTime(hist, clock, now));
  if (clock.live && page.liveText) setData(page.liveText, formatDuration(zoneDuration(hist, hist.open, now)));
}

export function renderZones() {
  if (!visible() || !page.loaded) {
    page.clock = null;
    return;
  }
  const now = Date.now();
  for (const b of document.querySelectorAll('#zh-filter [data-f]')) b.classList.toggle('active', b.dataset.f === page.filter);
  const v = zonesView(page.hist, page.filter, now);
  page.clock = v.clock;
  setText($('zh-count'), v.count);
  page.totalText = textOf($('zh-time').firstElementChild);
  setData(page.totalText, v.time);
  setText($('zh-deaths'), v.deaths);
  page.rows = v.rows;
  $('zh-list').closest('table').setAttribute('aria-rowcount', String(Math.max(1, v.rows.length) + 1));
  if (!v.rows.length) {
    const html = `<tr aria-rowindex="2"><td colspan="8" class="empty-row">${escapeHtml(translate('zhEmpty') ?? '')}</td></tr>`;
    if (!page.drawn || page.drawn.empty !== html) $('zh-list').innerHTML = html;
    page.drawn = { empty: html };
    page.liveText = null;
    return;
  }
  drawRows(true);
  // Every row has the height of the first drawn one; when that is not the
  // one assumed, the spacers and the rows in view follow it.
  const row = $('zh-list').querySelector('tr[aria-rowindex]');
  const px = row ? row.getBoundingClientRect().height : 0;
  if (px > 0 && Math.abs(px - page.rowPx) > 0.01) {
    page.rowPx = px;
    drawRows(true);
  }
}

export async function initZoneHistory(getCharName) {
  page.charName = getCharName;
  $('zh-filter').addEventListener('click', (e) => {
    const b = e.target.closest('[data-f]');
    if (!b) return;
    page.filter = b.dataset.f;
    renderZones();
  });
  $('zh-retry').addEventListener('click', async () => {
    if (await recover()) scheduleZonesSave();
  });
  $('zh-replace').addEventListener('click', () => replaceStored(tr('zhReplaceMsg')));
  $('zh-clear').addEventListener('click', async () => {
    // While the stored history cannot be read, clearing means replacing it:
    // say so, instead of clearing a list that is never saved.
    if (!(await recover())) {
      await replaceStored(tr('zhClearUnreadable'), () => clearHistory(page.hist));
      return;
    }
    const ok = await confirmDialog({
      title: translate('dlgClearZones'),
      message: translate('zhClearConfirm'),
      ok: translate('dlgDelete'),
      danger: true,
    });
    if (!ok) return;
    clearHistory(page.hist);
    scheduleZonesSave();
    renderZones();
  });
  flushOnQuit(flushZones);
  await loadZones();
  listen(EVENTS.logEvent, ({ payload }) => {
    if (!onZoneLogEvent(page.hist, payload, Date.now(), page.charName)) return;
    scheduleZonesSave();
    renderZones();
    refreshTicker();
  });
  listen(EVENTS.gameRunning, ({ payload }) => {
    if (!onZoneGameRunning(page.hist, payload === true, Date.now())) return;
    scheduleZonesSave();
    renderZones();
    refreshTicker();
  });
  everySecondWhileSeen(tickZones, () => visible() && page.loaded && page.hist.open !== null);
  const box = scroller();
  if (box) box.addEventListener('scroll', onScroll, { passive: true });
  window.addEventListener('resize', onScroll);
  renderZones();
}
