// The notebook page: notes kept in the "notes" document, saved half a second
// after the last change.
import { invoke } from '../bridge.js';
import { translate, tr, trHtml, iconSvg } from '../icons.js';
import { escapeHtml } from '../html.js';
import { dayTime } from './util.js';
import { confirmDialog } from './dialog.js';
import { flushOnQuit } from './saves.js';
import {
  KINDS, parseNotesDoc, cachedNotesDocText, noteText, visibleNotes, placeChangedNote, notePreview, newNote,
  mergeRecovered,
} from './notebook-model.js';

const SAVE_DELAY = 500;

const page = {
  notes: [],
  selectedId: null,
  kindFilter: 'all',
  searchText: '',
  loaded: false,
  // Set while a stored document exists but could not be read; nothing is
  // written then, so the player's notes are not replaced by this run's list.
  readError: null,
  recovery: null,
  saveTimer: null,
  saveIdle: null,
  charName: () => null,
  // Every change counts up; a write that succeeds marks what it carried as saved.
  changes: 0,
  savedChanges: 0,
  // The list as shown, and the rows drawn of it: only those in and near the
  // view, between two spacers, so that with thousands of notes a keystroke
  // or a scroll costs a few rows, not the whole list.
  shown: [],
  tops: [0],
  drawn: null,
};
const inflight = new Set();
// Each note's text in the document, until the note changes.
const noteJson = new WeakMap();

const $ = (id) => document.getElementById(id);
const selected = () => page.notes.find((n) => n.id === page.selectedId) || null;
const kindLabel = (k) => (KINDS.includes(k) ? translate(`noteKind_${k}`) ?? k : noteText(k));
const timeText = (ms) => (typeof ms === 'number' && Number.isFinite(ms) ? dayTime(ms) : '—');

async function readDoc() {
  try {
    const r = parseNotesDoc(await invoke('store_read', { name: 'notes' }));
    return r.ok ? r : { ok: false, error: tr('ntBadDoc') };
  } catch (e) {
    return { ok: false, error: String(e) };
  }
}

function renderReadError() {
  $('nt-read-error').hidden = !page.readError;
  $('nt-read-error-text').textContent = page.readError ? tr('ntReadFailed', { e: page.readError }) : '';
  $('nt-retry').textContent = tr('ntRetry');
  $('nt-replace').textContent = tr('ntReplace');
}

async function loadNotes() {
  const r = await readDoc();
  // A note made while the read was under way is kept after the stored ones.
  page.notes = r.ok ? mergeRecovered(r.notes, page.notes) : page.notes;
  page.readError = r.ok ? null : r.error;
  page.loaded = true;
  renderReadError();
  prepareNoteTexts(0);
}

// Each note's text for the document, made in the page's idle time after
// loading, so the first save sends what is ready.
function prepareNoteTexts(from) {
  requestIdleCallback((idle) => {
    let i = from;
    for (; i < page.notes.length && idle.timeRemaining() > 1; i++) {
      if (!noteJson.has(page.notes[i])) noteJson.set(page.notes[i], JSON.stringify(page.notes[i]));
    }
    if (i < page.notes.length) prepareNoteTexts(i);
  });
}

// Reads the document again; when it reads now, this run's notes join it.
function recover() {
  if (!page.recovery) {
    page.recovery = (async () => {
      const r = await readDoc();
      if (!page.readError) return true;
      if (!r.ok) {
        page.readError = r.error;
        renderReadError();
        return false;
      }
      page.notes = mergeRecovered(r.notes, page.notes);
      page.readError = null;
      renderReadError();
      renderNoteList();
      renderNoteEditor();
      return true;
    })().finally(() => { page.recovery = null; });
  }
  return page.recovery;
}

function scheduleSave() {
  clearTimeout(page.saveTimer);
  cancelIdleCallback(page.saveIdle);
  page.saveIdle = null;
  // Half a second after the last change, and then only once the page has
  // nothing else to do: with thousands of notes the document is megabytes,
  // and sending it must not hold up the next keystroke.
  page.saveTimer = setTimeout(() => {
    page.saveTimer = null;
    page.saveIdle = requestIdleCallback(() => { page.saveIdle = null; saveNotes(); }, { timeout: SAVE_DELAY });
  }, SAVE_DELAY);
}

function setNoteStatus(t, bad = false) {
  const el = $('nt-status');
  el.textContent = t;
  el.classList.toggle('bad', bad);
}

async function write() {
  const upTo = page.changes;
  try {
    await invoke('store_write', { name: 'notes', data: cachedNotesDocText(page.notes, noteJson) });
    page.savedChanges = Math.max(page.savedChanges, upTo);
    setNoteStatus(tr('noteSaved'));
  } catch (e) {
    setNoteStatus(translate('noteSaveFailed', { e: String(e) }) ?? String(e), true);
  }
}

// Not awaited by the editing paths; the promise serves the quit flush.
function saveNotes() {
  clearTimeout(page.saveTimer);
  page.saveTimer = null;
  cancelIdleCallback(page.saveIdle);
  page.saveIdle = null;
  if (!page.loaded) return Promise.resolve();
  const p = (async () => {
    if (page.readError && !(await recover())) {
      setNoteStatus(tr('ntNotSaved'), true);
      return;
    }
    await write();
  })();
  inflight.add(p);
  p.finally(() => inflight.delete(p));
  return p;
}

// Writes what is still unsaved and waits for every write under way.
export async function flushNotes() {
  if (page.loaded && (page.saveTimer || page.saveIdle || page.changes > page.savedChanges)) saveNotes();
  await Promise.allSettled([...inflight]);
}

function changed() {
  page.changes += 1;
}

// Rows are drawn this far past the view's edges.
const OVERSCAN = 400;
// Row heights as last measured: by note where it was drawn, else by whether
// the row has a preview line.
const rowHeights = new WeakMap();
const typical = { plain: 0, preview: 0 };

function rowHtml(n, untitled) {
  const title = noteText(n.title);
  const ch = noteText(n.char);
  const preview = notePreview(n.body);
  return `<button type="button" class="nt-item${n.id === page.selectedId ? ' active' : ''}" data-id="${escapeHtml(n.id)}">`
    + `<div class="nt-item-top">${n.pinned === true ? iconSvg('pin', 12, 'nt-pin') : ''}`
    + `<b>${title ? escapeHtml(title) : untitled}</b></div>`
    + `<div class="nt-item-sub"><span class="tag"${n.kind === 'build' ? ' lang="en"' : ''}>${escapeHtml(kindLabel(n.kind))}</span>`
    + (ch ? `<span>${escapeHtml(ch)}</span>` : '')
    + `<span class="muted">${escapeHtml(timeText(n.updated))}</span></div>`
    + (preview !== null ? `<div class="nt-item-body">${escapeHtml(preview)}</div>` : '')
    + '</button>';
}

// Whether a note's row has a preview line, until the note changes.
const previews = new WeakMap();
function hasPreview(n) {
  let p = previews.get(n);
  if (p === undefined) {
    p = notePreview(n.body) !== null;
    previews.set(n, p);
  }
  return p;
}
function guessHeight(n) {
  const known = rowHeights.get(n);
  if (known) return known;
  const kind = hasPreview(n) ? 'preview' : 'plain';
  return typical[kind] || typical.plain || typical.preview || 58;
}

function measureTops() {
  page.tops = new Array(page.shown.length + 1);
  page.tops[0] = 0;
  for (let i = 0; i < page.shown.length; i++) page.tops[i + 1] = page.tops[i] + guessHeight(page.shown[i]);
}

// The first row whose bottom lies below y.
function rowAt(y) {
  let lo = 0;
  let hi = page.shown.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (page.tops[mid + 1] > y) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// Draws the rows in view. Rows whose markup is unchanged are kept, so a
// keystroke replaces the edited note's row only; `force` looks at every
// row's markup even when the same rows stay in view.
function drawRows({ force = false } = {}) {
  const box = $('nt-list');
  if (!page.shown.length) return;
  const view = box.clientHeight || 800;
  const first = rowAt(Math.max(0, box.scrollTop - OVERSCAN));
  const last = Math.min(page.shown.length, rowAt(box.scrollTop + view + OVERSCAN) + 1);
  if (!force && page.drawn && page.drawn.measured && page.drawn.first === first && page.drawn.last === last) return;
  const untitled = trHtml('noteUntitled');
  const html = [];
  for (let i = first; i < last; i++) html.push(rowHtml(page.shown[i], untitled));
  let fresh;
  if (page.drawn && page.drawn.first === first && page.drawn.last === last && box.firstElementChild?.classList.contains('nt-spacer')) {
    fresh = [];
    const rows = box.children;
    for (let i = 0; i < html.length; i++) {
      if (html[i] === page.drawn.html[i]) continue;
      rows[i + 1].outerHTML = html[i];
      fresh.push(i);
    }
  } else {
    box.innerHTML = `<div class="nt-spacer"></div>${html.join('')}<div class="nt-spacer"></div>`;
    fresh = html.map((_, i) => i);
  }
  const setSpacers = () => {
    box.firstElementChild.style.height = `${page.tops[first]}px`;
    box.lastElementChild.style.height = `${page.tops[page.shown.length] - page.tops[last]}px`;
  };
  setSpacers();
  // Heights are known only once drawn (a hidden page draws none); when they
  // differ from the guess, the spacers are set again from the measured ones.
  page.drawn = { first, last, html, measured: box.clientHeight > 0 };
  if (!page.drawn.measured) return;
  let moved = false;
  const rows = box.children;
  for (const i of fresh) {
    const n = page.shown[first + i];
    const h = rows[i + 1].getBoundingClientRect().height;
    if (!h) continue;
    const kind = hasPreview(n) ? 'preview' : 'plain';
    // The first row of a kind sets the guess for every row of that kind not
    // yet drawn, so the spacers move with it.
    if (!typical[kind]) {
      typical[kind] = h;
      moved = true;
    }
    if (h !== guessHeight(n)) moved = true;
    rowHeights.set(n, h);
  }
  if (moved) {
    measureTops();
    setSpacers();
  }
}

function renderShown() {
  const box = $('nt-list');
  if (!page.shown.length) {
    page.drawn = null;
    box.innerHTML = `<div class="nt-empty">${trHtml(page.notes.length ? 'noteNoMatch' : 'noteEmpty')}</div>`;
    return;
  }
  measureTops();
  drawRows({ force: true });
}

function renderNoteList() {
  page.shown = visibleNotes(page.notes, page.kindFilter, page.searchText);
  renderShown();
  for (const b of $('nt-filter').querySelectorAll('[data-kind]')) b.classList.toggle('active', b.dataset.kind === page.kindFilter);
}

function renderUpdated(n) {
  $('nt-updated').textContent = tr('noteUpdated', { t: timeText(n.updated) });
}

function renderNoteEditor() {
  const n = selected();
  $('nt-editor').hidden = !n;
  $('nt-none').hidden = Boolean(n);
  if (!n) return;
  // Only changed values are set, so the caret of the field being typed in stays.
  const set = (id, v) => { if ($(id).value !== v) $(id).value = v; };
  set('nt-title', noteText(n.title));
  set('nt-kind', KINDS.includes(n.kind) ? n.kind : '');
  set('nt-char', noteText(n.char));
  set('nt-body', noteText(n.body));
  $('nt-pin').classList.toggle('on', n.pinned === true);
  renderUpdated(n);
}

function fillKindControls() {
  const sel = $('nt-kind');
  const value = sel.value;
  sel.replaceChildren(...KINDS.map((k) => {
    const o = document.createElement('option');
    o.value = k;
    o.textContent = kindLabel(k);
    return o;
  }));
  sel.value = value;
  const button = (kind, label) => {
    const b = document.createElement('button');
    b.type = 'button';
    b.dataset.kind = kind;
    b.textContent = label;
    b.classList.toggle('active', kind === page.kindFilter);
    return b;
  };
  $('nt-filter').replaceChildren(button('all', tr('noteAll')), ...KINDS.map((k) => button(k, kindLabel(k))));
}

function editNote(fields) {
  const n = selected();
  if (!n) return;
  Object.assign(n, fields);
  n.updated = Date.now();
  noteJson.delete(n);
  previews.delete(n);
  rowHeights.delete(n);
  changed();
  page.shown = placeChangedNote(page.shown, page.notes, n, page.kindFilter, page.searchText);
  renderShown();
  renderUpdated(n);
  scheduleSave();
}

function createNote() {
  saveNotes();
  const n = newNote(page.kindFilter, page.charName(), Date.now());
  page.notes.push(n);
  page.selectedId = n.id;
  changed();
  page.searchText = '';
  $('nt-search').value = '';
  renderNoteList();
  renderNoteEditor();
  scheduleSave();
  $('nt-title').focus();
}

async function deleteSelected() {
  const n = selected();
  if (!n) return;
  const ok = await confirmDialog({
    title: tr('dlgDeleteNote'),
    message: tr('noteDeleteConfirm', { n: noteText(n.title) || tr('noteUntitled') }),
    ok: tr('dlgDelete'),
    danger: true,
  });
  if (!ok) return;
  page.notes = page.notes.filter((x) => x !== n);
  if (page.selectedId === n.id) page.selectedId = null;
  changed();
  renderNoteList();
  renderNoteEditor();
  saveNotes();
}

// The player chose to give up the unreadable document for this page's notes.
async function replaceStored() {
  const ok = await confirmDialog({
    title: tr('ntReplaceTitle'),
    message: tr('ntReplaceMsg'),
    ok: tr('ntReplaceOk'),
    danger: true,
  });
  if (!ok || !page.readError) return;
  page.readError = null;
  renderReadError();
  saveNotes();
}

function wire() {
  $('nt-filter').addEventListener('click', (e) => {
    const b = e.target.closest('button[data-kind]');
    if (!b) return;
    page.kindFilter = b.dataset.kind;
    renderNoteList();
  });
  $('nt-search').addEventListener('input', (e) => {
    page.searchText = e.target.value;
    renderNoteList();
  });
  $('nt-list').addEventListener('click', (e) => {
    const item = e.target.closest('.nt-item[data-id]');
    if (!item) return;
    saveNotes();
    page.selectedId = item.dataset.id;
    renderNoteList();
    renderNoteEditor();
  });
  $('nt-list').addEventListener('scroll', () => drawRows(), { passive: true });
  // Shown, hidden or resized: the rows in view are other ones.
  new ResizeObserver(() => drawRows()).observe($('nt-list'));
  $('nt-new').addEventListener('click', createNote);
  for (const [id, field] of [['nt-title', 'title'], ['nt-char', 'char'], ['nt-body', 'body']]) {
    $(id).addEventListener('input', (e) => editNote({ [field]: e.target.value }));
  }
  $('nt-kind').addEventListener('change', (e) => editNote({ kind: e.target.value }));
  $('nt-pin').addEventListener('click', () => {
    const n = selected();
    if (!n) return;
    editNote({ pinned: n.pinned !== true });
    renderNoteEditor();
  });
  $('nt-delete').addEventListener('click', deleteSelected);
  $('nt-retry').addEventListener('click', () => { recover(); });
  $('nt-replace').addEventListener('click', replaceStored);
  flushOnQuit(flushNotes);
}

// getCharName() gives the current character's name or null.
export async function initNotebookPage(getCharName) {
  page.charName = typeof getCharName === 'function' ? getCharName : () => null;
  fillKindControls();
  wire();
  await loadNotes();
  if (!selected()) page.selectedId = visibleNotes(page.notes, page.kindFilter, page.searchText)[0]?.id ?? null;
  renderNoteList();
  renderNoteEditor();
}

export function refreshNotebook() {
  fillKindControls();
  if (!page.loaded) return;
  renderReadError();
  renderNoteList();
  renderNoteEditor();
}
