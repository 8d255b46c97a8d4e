// The currency market: the hourly prices of the game's currency from the web
// service, searched and starred in the page, and one item's statistics with a
// price chart over a day, a week or a month.
import { tr, iconSvg } from '../icons.js';
import { api, apiConfig } from './api.js';
import { loadImageHost, pictureUrl } from '../trade/hosts.js';
import { escapeHtml } from '../html.js';
import {
  SNAPSHOT_TTL_MS, VIEW, PLOT, formatPrice, formatChange, formatHour, formatVolume, readFavourites,
  writeFavourites, visibleItems, usablePoints, chartGeometry, nearestPoint, chartSvg,
} from './currency-model.js';

const $ = (id) => document.getElementById(id);
const e = (v) => escapeHtml(v);

const page = {
  snapshot: null,
  loadedAt: 0,
  favouritesOnly: false,
  favourites: new Set(),
  openId: null,
  range: 24,
  sized: null, // the chart whose labels the sizer keeps in size
};

function storedLeague() {
  try {
    return localStorage.getItem('league') || '';
  } catch (_) {
    return '';
  }
}

const listRow = (text, bad = false) =>
  `<tr><td colspan="6" class="empty-row${bad ? ' bad' : ''}">${e(text)}</td></tr>`;

// An icon loads only from the picture host or the service itself; any other
// address shows the empty circle.
function itemIcon(it, { big = false } = {}) {
  const cls = big ? 'cm-ic big' : 'cm-ic';
  const src = pictureUrl(it.icon, [apiConfig.url]);
  return src ? `<img class="${cls}" src="${e(src)}" loading="lazy" alt="">` : `<span class="${cls} none"></span>`;
}

function itemRow(it) {
  const fav = page.favourites.has(it.item);
  const low = it.low === true;
  return `<tr data-item="${e(it.item)}"${low ? ' class="low"' : ''}>`
    + `<td class="star"><button type="button" class="cm-star${fav ? ' on' : ''}" data-fav="${e(it.item)}" title="${e(tr('cmFavTip'))}">${iconSvg('star', 16)}</button></td>`
    + `<td><span class="cm-name">${itemIcon(it)}<bdi>${e(it.name)}</bdi>`
    + (low ? `<span class="cm-low" title="${e(tr('cmLowTip'))}">${e(tr('cmLow'))}</span>` : '')
    + '</span></td>'
    + `<td class="r">${e(formatPrice(it.ex))}</td>`
    + `<td class="r">${e(formatPrice(it.div, 4))}</td>`
    + `<td class="r">${formatChange(it.change24)}</td>`
    + `<td class="r muted">${e(formatVolume(it.volume))}</td></tr>`;
}

export function renderMarket() {
  if (!page.snapshot) return;
  $('cm-hour').textContent = tr('cmUpdated', { h: formatHour(page.snapshot.hour) });
  $('cm-fav').classList.toggle('on', page.favouritesOnly);
  const items = visibleItems(page.snapshot.items, { query: $('cm-q').value, favouritesOnly: page.favouritesOnly, favourites: page.favourites });
  $('cm-list').innerHTML = items.length
    ? items.map(itemRow).join('')
    : listRow(tr(page.favouritesOnly ? 'cmNoFav' : 'cmNone'));
}

export async function loadMarket({ force = false } = {}) {
  if (page.openId !== null) return;
  if (!force && page.snapshot && Date.now() - page.loadedAt < SNAPSHOT_TTL_MS) {
    renderMarket();
    return;
  }
  $('cm-list').innerHTML = listRow(tr('loading'));
  try {
    const [answer] = await Promise.all([api.currency(storedLeague()), loadImageHost()]);
    if (!answer || !Array.isArray(answer.items)) throw new Error('bad_response');
    // An entry without a text id is not an item; the others still show.
    page.snapshot = { ...answer, items: answer.items.filter((it) => it && typeof it === 'object' && typeof it.item === 'string') };
    page.loadedAt = Date.now();
    const select = $('cm-league');
    select.replaceChildren(...(Array.isArray(answer.leagues) ? answer.leagues : []).map((l) => {
      const o = document.createElement('option');
      o.value = String(l);
      o.textContent = String(l);
      o.selected = String(l) === String(answer.league);
      return o;
    }));
  } catch (_) {
    page.snapshot = null;
    $('cm-list').innerHTML = listRow(tr('cmError'), true);
    return;
  }
  // An item opened while the snapshot was on its way keeps its detail.
  if (page.openId === null) renderMarket();
}

function toggleFavourite(id) {
  if (page.favourites.has(id)) page.favourites.delete(id);
  else page.favourites.add(id);
  writeFavourites(page.favourites);
}

// Currency names are English in both languages, and so are their capitals
// (a Turkish page would write "DİVİNE").
const ENGLISH_LABELS = new Set(['cmEx', 'cmDiv']);

function tile(label, value) {
  const lang = ENGLISH_LABELS.has(label) ? ' lang="en"' : '';
  return `<div class="tile"><div class="eyebrow"${lang}>${e(tr(label))}</div><div class="tile-val">${value}</div></div>`;
}

function openItem(id) {
  const it = page.snapshot && page.snapshot.items.find((x) => x.item === id);
  if (!it) return;
  page.openId = id;
  $('cm-main').hidden = true;
  $('cm-detail').hidden = false;
  $('cmd-title').innerHTML = `${itemIcon(it, { big: true })}<bdi>${e(it.name)}</bdi>`;
  $('cmd-stats').innerHTML = tile('cmEx', e(formatPrice(it.ex))) + tile('cmDiv', e(formatPrice(it.div, 4)))
    + tile('cmChange', formatChange(it.change24)) + tile('cmVolume', e(formatVolume(it.volume)));
  $('cmd-fav').classList.toggle('on', page.favourites.has(id));
  drawHistory();
}

export function closeItem() {
  if (page.openId === null) return false;
  page.openId = null;
  $('cm-detail').hidden = true;
  $('cm-main').hidden = false;
  renderMarket();
  return true;
}

const chartMessage = (text, bad = false) => `<div class="cm-msg${bad ? ' bad' : ''}">${e(text)}</div>`;

async function drawHistory() {
  for (const b of $('cmd-range').querySelectorAll('button[data-h]')) b.classList.toggle('active', Number(b.dataset.h) === page.range);
  const box = $('cmd-chart');
  box.innerHTML = chartMessage(tr('loading'));
  const it = page.snapshot.items.find((x) => x.item === page.openId);
  const asked = { id: page.openId, range: page.range };
  // Only the answer for the item and range on screen is drawn.
  const current = () => page.openId === asked.id && page.range === asked.range;
  let answer;
  try {
    answer = await api.currencyHistory(page.snapshot.league, asked.id, asked.range);
  } catch (_) {
    if (current()) box.innerHTML = chartMessage(tr('cmError'), true);
    return;
  }
  if (!current()) return;
  const usable = usablePoints(answer && answer.points);
  if (usable.length < 2) {
    box.innerHTML = chartMessage(tr('cmNoHistory'));
    return;
  }
  try {
    const geo = chartGeometry(usable, asked.range);
    box.innerHTML = chartSvg(geo, it ? String(it.name ?? '') : '') + '<div class="cm-tip" hidden></div>';
    wireHover(box, usable, geo);
  } catch (_) {
    // Whatever the answer held, the box never stays at "loading".
    box.innerHTML = chartMessage(tr('cmError'), true);
  }
}

// The chart scales with the window; its labels keep their size on screen.
const labelSizer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver((entries) => {
  for (const en of entries) {
    const w = en.contentRect.width;
    if (w > 0) en.target.style.setProperty('--cm-lbl', `${(11 * VIEW.w) / w}px`);
  }
});

function wireHover(box, usable, geo) {
  const svg = box.querySelector('svg');
  if (labelSizer) {
    if (page.sized) labelSizer.unobserve(page.sized);
    page.sized = svg;
    labelSizer.observe(svg);
  }
  const vline = svg.querySelector('.hover-line');
  const dot = svg.querySelector('.hover-dot');
  const tip = box.querySelector('.cm-tip');
  svg.addEventListener('mousemove', (ev) => {
    const r = svg.getBoundingClientRect();
    if (!r.width) return;
    const pos = ((ev.clientX - r.left) / r.width) * VIEW.w;
    const hour = geo.t0 + ((pos - PLOT.left) / (PLOT.right - PLOT.left)) * geo.tspan;
    const i = nearestPoint(usable, hour);
    if (i < 0) return;
    const p = usable[i];
    const [px, py] = geo.pts[i];
    vline.setAttribute('x1', px);
    vline.setAttribute('x2', px);
    dot.setAttribute('cx', px);
    dot.setAttribute('cy', py);
    vline.setAttribute('visibility', 'visible');
    dot.setAttribute('visibility', 'visible');
    tip.innerHTML = `<b>${e(formatPrice(p.ex))} Ex</b> · ${e(formatPrice(p.div, 4))} Div`
      + `<div class="muted">${e(formatHour(p.hour))} · ${e(tr('cmVolume'))} ${e(Number(p.volume))}</div>`;
    tip.hidden = false;
    const b = box.getBoundingClientRect();
    const left = Math.min((px / VIEW.w) * r.width, r.width - 170);
    tip.style.left = `${r.left - b.left + left}px`;
    tip.style.top = `${r.top - b.top + (py / VIEW.h) * r.height - 52}px`;
  });
  svg.addEventListener('mouseleave', () => {
    tip.hidden = true;
    vline.setAttribute('visibility', 'hidden');
    dot.setAttribute('visibility', 'hidden');
  });
}

export function startMarket() {
  page.favourites = readFavourites();
  $('cm-q').addEventListener('input', renderMarket);
  $('cm-fav').addEventListener('click', () => {
    page.favouritesOnly = !page.favouritesOnly;
    renderMarket();
  });
  $('cm-refresh').addEventListener('click', () => loadMarket({ force: true }));
  $('cm-league').addEventListener('change', () => {
    try {
      localStorage.setItem('league', $('cm-league').value);
    } catch (_) { /* not stored */ }
    loadMarket({ force: true });
  });
  $('cm-list').addEventListener('click', (ev) => {
    const star = ev.target.closest('[data-fav]');
    if (star) {
      toggleFavourite(star.dataset.fav);
      renderMarket();
      return;
    }
    const row = ev.target.closest('tr[data-item]');
    if (row) openItem(row.dataset.item);
  });
  $('cmd-back').addEventListener('click', closeItem);
  $('cmd-fav').addEventListener('click', () => {
    if (page.openId === null) return;
    toggleFavourite(page.openId);
    $('cmd-fav').classList.toggle('on', page.favourites.has(page.openId));
  });
  $('cmd-range').addEventListener('click', (ev) => {
    const b = ev.target.closest('button[data-h]');
    if (!b || page.openId === null) return;
    page.range = Number(b.dataset.h);
    drawHistory();
  });
}
