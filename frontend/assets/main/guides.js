// Guides: a grid of cards per category and a reader for one guide. Every list
// and guide fetched once is kept in local storage per language, shown at once
// while the service is asked again, and shown as an offline copy when the
// service cannot be reached.
import { tr, currentLanguage } from '../icons.js';
import { api, apiConfig } from './api.js';
import { escapeHtml } from '../html.js';
import { renderMarkdown } from './richtext.js';
import { wireReaderLinks } from './reader.js';
import { CATEGORIES, formatGuideDate, guideImageUrl, listKey, guideKey, readCopy, writeCopy } from './guides-model.js';

const $ = (id) => document.getElementById(id);

const page = {
  category: 'season',
  openSlug: null,
};

const listCopy = (key) => {
  const v = readCopy(key);
  return Array.isArray(v) ? v : null;
};
const guideCopy = (key) => {
  const v = readCopy(key);
  return v && typeof v === 'object' && !Array.isArray(v) ? v : null;
};

function block(text, error = false) {
  return `<div class="gd-empty${error ? ' error' : ''}">${escapeHtml(text)}</div>`;
}

function card(s, lang) {
  const cover = guideImageUrl(s.cover, apiConfig.url);
  const tags = [];
  if (s.league) tags.push(`<em class="tag">${escapeHtml(s.league)}</em>`);
  if (s.lang && s.lang !== lang) tags.push(`<em class="tag">${escapeHtml(String(s.lang).toUpperCase())}</em>`);
  return `<button type="button" class="gd-card" data-slug="${escapeHtml(s.slug)}">`
    + (cover ? `<img class="gd-cover" src="${escapeHtml(cover)}" alt="" loading="lazy">` : '<div class="gd-cover gd-cover-none"></div>')
    + '<div class="gd-card-body">'
    + `<b>${escapeHtml(s.title)}</b>`
    + (s.summary ? `<p>${escapeHtml(s.summary)}</p>` : '')
    + `<div class="gd-meta">${tags.join('')}<span>${escapeHtml(formatGuideDate(s.updatedAt))}</span></div>`
    + '</div></button>';
}

function renderGuideList(items, { offline = false } = {}) {
  $('gd-offline').hidden = !offline;
  const lang = currentLanguage();
  const shown = items.filter((s) => s && typeof s === 'object');
  $('gd-list').innerHTML = shown.length ? shown.map((s) => card(s, lang)).join('') : block(tr('gdNone'));
}

export async function showGuideList(c) {
  if (c && c !== page.category && CATEGORIES[c]) {
    page.category = c;
    page.openSlug = null;
  }
  if (page.openSlug !== null) return;
  $('gd-main').hidden = false;
  $('gd-detail').hidden = true;
  $('gd-title').textContent = tr(CATEGORIES[page.category].title);
  $('gd-sub').textContent = tr(CATEGORIES[page.category].sub);
  const lang = currentLanguage();
  const key = listKey(lang, page.category);
  const copy = listCopy(key);
  if (copy) renderGuideList(copy);
  else {
    $('gd-offline').hidden = true;
    $('gd-list').innerHTML = block(tr('loading'));
  }
  const asked = page.category;
  const stale = () => page.category !== asked || page.openSlug !== null;
  try {
    const answer = await api.guides(asked, lang);
    if (!answer || !Array.isArray(answer.items)) throw new Error('bad_response');
    if (stale()) return;
    writeCopy(key, answer.items);
    renderGuideList(answer.items);
  } catch (_) {
    if (stale()) return;
    if (copy) renderGuideList(copy, { offline: true });
    else {
      $('gd-offline').hidden = true;
      $('gd-list').innerHTML = block(tr('gdError'), true);
    }
  }
}

function renderGuide(g, { offline = false } = {}) {
  $('gdd-title').textContent = String(g.title ?? '');
  const meta = [g.league ? String(g.league) : '', tr('gdUpdated', { d: formatGuideDate(g.updatedAt) }), offline ? tr('gdOfflineShort') : ''];
  $('gdd-meta').textContent = meta.filter(Boolean).join(' · ');
  const base = apiConfig.url;
  const cover = guideImageUrl(g.cover, base);
  $('gdd-body').innerHTML = (cover ? `<img class="gd-hero" src="${escapeHtml(cover)}" alt="">` : '')
    + renderMarkdown(typeof g.body === 'string' ? g.body : '', base);
}

async function openGuide(slug) {
  page.openSlug = slug;
  $('gd-main').hidden = true;
  $('gd-detail').hidden = false;
  const main = document.querySelector('main');
  if (main) main.scrollTop = 0;
  const lang = currentLanguage();
  const key = guideKey(lang, slug);
  const copy = guideCopy(key);
  if (copy) renderGuide(copy);
  else {
    $('gdd-title').textContent = '';
    $('gdd-meta').textContent = '';
    $('gdd-body').innerHTML = `<p class="muted">${escapeHtml(tr('loading'))}</p>`;
  }
  try {
    const g = await api.guide(slug, lang);
    if (!g || typeof g !== 'object') throw new Error('bad_response');
    if (page.openSlug !== slug) return;
    writeCopy(key, g);
    renderGuide(g);
  } catch (_) {
    if (page.openSlug !== slug) return;
    if (copy) renderGuide(copy, { offline: true });
    else $('gdd-body').innerHTML = `<p class="error">${escapeHtml(tr('gdError'))}</p>`;
  }
}

function closeGuide() {
  page.openSlug = null;
  showGuideList();
}

export function guideBack() {
  if (page.openSlug === null) return false;
  closeGuide();
  return true;
}

export function initGuides() {
  $('gd-list').addEventListener('click', (e) => {
    const c = e.target.closest('.gd-card');
    if (c && typeof c.dataset.slug === 'string') openGuide(c.dataset.slug);
  });
  $('gdd-back').addEventListener('click', closeGuide);
  $('gd-refresh').addEventListener('click', () => showGuideList());
  wireReaderLinks($('gdd-body'));
}
