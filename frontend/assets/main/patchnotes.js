// Patch notes: the list the web service collects from the official forum,
// and a reader for one note. The list is kept in memory for ten minutes; a
// note is fetched each time it is opened and shown only after cleaning.
import { tr, currentLanguage } from '../icons.js';
import { api } from './api.js';
import { escapeHtml } from '../html.js';
import { formatLongDate } from './util.js';
import { sanitizeHtml } from './richtext.js';
import { openExternal, wireReaderLinks } from './reader.js';

export const LIST_TTL_MS = 600_000;

const $ = (id) => document.getElementById(id);

export const formatPostDate = formatLongDate;

const page = {
  list: { items: [], lang: null, at: 0 },
  openId: null,
};

function emptyBlock(text, error = false) {
  return `<div class="pn-empty${error ? ' error' : ''}">${escapeHtml(text)}</div>`;
}

function renderPatchNoteList() {
  const lang = currentLanguage();
  $('pn-notr').hidden = !(lang === 'tr' && page.list.items.length > 0 && !page.list.items.some((n) => n && n.lang === 'tr'));
  if (!page.list.items.length) {
    $('pn-list').innerHTML = emptyBlock(tr('pnNone'));
    return;
  }
  $('pn-list').innerHTML = page.list.items.map((n) => {
    const tag = n.lang === 'en' && lang === 'tr' ? '<em class="tag">EN</em>' : '';
    return `<button type="button" class="pn-item" data-id="${escapeHtml(n.id)}">`
      + `<span class="pn-title">${escapeHtml(n.title)}</span>`
      + `<span class="pn-meta">${tag}${escapeHtml(formatPostDate(n.postedAt))}</span></button>`;
  }).join('');
}

export async function loadPatchNotes({ force = false } = {}) {
  if (page.openId !== null) return;
  const lang = currentLanguage();
  if (!force && page.list.items.length && page.list.lang === lang && Date.now() - page.list.at < LIST_TTL_MS) {
    renderPatchNoteList();
    return;
  }
  $('pn-list').innerHTML = emptyBlock(tr('loading'));
  try {
    const answer = await api.patchNotes(lang);
    if (!answer || !Array.isArray(answer.items)) throw new Error('bad_response');
    page.list.items = answer.items.filter((n) => n && typeof n === 'object');
    page.list.lang = lang;
    page.list.at = Date.now();
    // A note opened while the list was on its way keeps the reader.
    if (page.openId === null) renderPatchNoteList();
  } catch (_) {
    if (page.openId === null) $('pn-list').innerHTML = emptyBlock(tr('pnError'), true);
  }
}

async function openPatchNote(id) {
  page.openId = id;
  const lang = currentLanguage();
  $('pn-main').hidden = true;
  $('pn-detail').hidden = false;
  const summary = page.list.items.find((n) => n.id === id);
  $('pnd-title').textContent = summary ? String(summary.title ?? '') : '';
  $('pnd-date').textContent = '';
  $('pnd-notr').hidden = true;
  delete $('pnd-source').dataset.url;
  $('pnd-body').innerHTML = `<p class="muted">${escapeHtml(tr('loading'))}</p>`;
  const main = document.querySelector('main');
  if (main) main.scrollTop = 0;
  try {
    const note = await api.patchNote(id, lang);
    if (page.openId !== id) return;
    if (!note || typeof note !== 'object') throw new Error('bad_response');
    $('pnd-title').textContent = String(note.title ?? '');
    $('pnd-date').textContent = formatPostDate(note.postedAt);
    $('pnd-notr').hidden = !(currentLanguage() === 'tr' && note.lang !== 'tr');
    if (typeof note.sourceUrl === 'string' && note.sourceUrl) $('pnd-source').dataset.url = note.sourceUrl;
    $('pnd-body').replaceChildren(sanitizeHtml(typeof note.html === 'string' ? note.html : ''));
  } catch (_) {
    if (page.openId !== id) return;
    $('pnd-body').innerHTML = `<p class="error">${escapeHtml(tr('pnError'))}</p>`;
  }
}

function closePatchNote() {
  page.openId = null;
  $('pn-detail').hidden = true;
  $('pn-main').hidden = false;
  renderPatchNoteList();
}

export function patchNoteBack() {
  if (page.openId === null) return false;
  closePatchNote();
  return true;
}

export function initPatchNotes() {
  $('pn-list').addEventListener('click', (e) => {
    const row = e.target.closest('.pn-item');
    if (row) openPatchNote(Number(row.dataset.id));
  });
  $('pn-refresh').addEventListener('click', () => loadPatchNotes({ force: true }));
  $('pnd-back').addEventListener('click', closePatchNote);
  $('pnd-source').addEventListener('click', (e) => {
    e.preventDefault();
    const url = $('pnd-source').dataset.url;
    if (url) openExternal(url);
  });
  wireReaderLinks($('pnd-body'));
}
