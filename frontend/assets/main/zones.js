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

let hist = newHistory();
let zonesLoaded = false;
// Set while the stored document exists but could not be read: saving then
// would replace the player's history with what this run has seen.
let readError = null;
let filter = 'all';
let saveTimer = null;
let charName = () => null;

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
  box.hidden = !readError;
  if (readError) $('zh-read-error-text').textContent = tr('zhReadFailed', { e: readError });
  $('zh-retry').textContent = tr('zhRetry');
  $('zh-replace').textContent = tr('zhReplace');
}

// Reads the stored document again; when it reads now, this run's entries
// join it. True when nothing stands in the way of saving.
async function recover() {
  if (!readError) return true;
  const r = await readDoc();
  if (!readError) return true;
  if (!r.ok) {
    readError = r.error;
    showReadError();
    return false;
  }
  hist.entries = r.entries.concat(hist.entries);
  readError = null;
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
  if (!ok || !readError) return false;
  readError = null;
  change();
  startSave();
  showReadError();
  renderZones();
  return true;
}

export async function loadZones() {
  const r = await readDoc();
  if (r.ok) {
    hist = newHistory(r.entries);
    readError = null;
  } else {
    hist = newHistory([]);
    readError = r.error;
  }
  zonesLoaded = true;
  showReadError();
}

// Counts the saves started: one that waited for the stored document to be
// read again gives way to any started since, which writes what is newer.
let saveSeq = 0;

async function saveNow(seq) {
  if (!zonesLoaded) return;
  if (!(await recover())) return;
  if (seq !== saveSeq) return;
  const before = hist.entries.length;
  const data = pruneForSave(hist, Date.now());
  // Entries too old to keep leave the page as they leave the document.
  if (hist.entries.length !== before) renderZones();
  try {
    await invoke('store_write', { name: 'zones', data });
  } catch (_) { /* the next save writes the whole list again */ }
}

// The write under way, if any.
let writing = Promise.resolve();

// A save now takes the place of one still waiting.
function startSave() {
  clearTimeout(saveTimer);
  saveTimer = null;
  writing = saveNow(++saveSeq);
  return writing;
}

export function scheduleZonesSave() {
  clearTimeout(saveTimer);
  saveTimer = setTimeout(startSave, 800);
}

// Writes a save that is still waiting, and waits for the write under way.
export async function flushZones() {
  if (saveTimer) startSave();
  await writing;
}

const visible = () => {
  const el = document.querySelector('.page[data-body="zones"]');
  return Boolean(el && !el.hidden);
};

// What the last full drawing left for the clock: the total without the zone
// being played, and the markup of the rows (a tick changes one cell of it).
let clock = null;
let listHtml = null;

function setList(html) {
  if (listHtml === html) return;
  $('zh-list').innerHTML = html;
  listHtml = html;
}

// Once a second only the zone being played moves: its row's time and the
// total, so with thousands of entries a tick writes two texts.
function tickZones() {
  if (!visible() || !zonesLoaded) return;
  if (!clock || !hist.open) {
    renderZones();
    return;
  }
  const now = Date.now();
  setText($('zh-time').firstElementChild, zonesTime(hist, clock, now));
  const cell = clock.live && $('zh-list').querySelector('tr.active .zh-clock');
  if (cell) {
    setText(cell, formatDuration(zoneDuration(hist, hist.open, now)));
    listHtml = null;
  }
}

export function renderZones() {
  if (!visible() || !zonesLoaded) {
    clock = null;
    return;
  }
  const now = Date.now();
  for (const b of document.querySelectorAll('#zh-filter [data-f]')) b.classList.toggle('active', b.dataset.f === filter);
  const v = zonesView(hist, filter, now);
  clock = v.clock;
  setText($('zh-count'), v.count);
  setText($('zh-time').firstElementChild, v.time);
  setText($('zh-deaths'), v.deaths);
  if (!v.rows.length) {
    setList(`<tr><td colspan="8" class="empty-row">${escapeHtml(translate('zhEmpty') ?? '')}</td></tr>`);
    return;
  }
  const cut = escapeHtml(translate('zhCut') ?? '');
  const unknown = escapeHtml(translate('zhDeathUnknown') ?? '');
  setList(v.rows.map((e) => {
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
    return `<tr${live ? ' class="active"' : ''}>`
      + `<td class="zh-name" title="${escapeHtml(name)}">${live ? '<span class="live"></span>' : ''}${escapeHtml(name)}${code}</td>`
      + `<td>${escapeHtml(translate(`kind_${e.kind}`) ?? e.kind)}</td>`
      + `<td>${e.level === null || e.level === undefined ? '—' : escapeHtml(e.level)}</td>`
      + `<td class="r">${time}</td><td class="r">${deaths}</td><td class="r">${loading}</td>`
      + `<td>${e.char ? escapeHtml(e.char) : '—'}</td>`
      + `<td class="muted">${escapeHtml(dayTime(Number(e.enter)))}</td></tr>`;
  }).join(''));
}

export async function initZoneHistory(getCharName) {
  charName = getCharName;
  $('zh-filter').addEventListener('click', (e) => {
    const b = e.target.closest('[data-f]');
    if (!b) return;
    filter = b.dataset.f;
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
      await replaceStored(tr('zhClearUnreadable'), () => clearHistory(hist));
      return;
    }
    const ok = await confirmDialog({
      title: translate('dlgClearZones'),
      message: translate('zhClearConfirm'),
      ok: translate('dlgDelete'),
      danger: true,
    });
    if (!ok) return;
    clearHistory(hist);
    scheduleZonesSave();
    renderZones();
  });
  flushOnQuit(flushZones);
  await loadZones();
  listen(EVENTS.logEvent, ({ payload }) => {
    if (!onZoneLogEvent(hist, payload, Date.now(), charName)) return;
    scheduleZonesSave();
    renderZones();
    refreshTicker();
  });
  listen(EVENTS.gameRunning, ({ payload }) => {
    if (!onZoneGameRunning(hist, payload === true, Date.now())) return;
    scheduleZonesSave();
    renderZones();
    refreshTicker();
  });
  everySecondWhileSeen(tickZones, () => visible() && zonesLoaded && hist.open !== null);
  renderZones();
}
