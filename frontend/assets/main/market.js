// The market page: a search of the publisher's trade API by item name or base
// type, through the native trade client and its rate limiter, showing the
// twenty cheapest listings with a copy of the seller's whisper and a link to
// the seller's listings on the trade site.
import { tr, iconSvg } from '../icons.js';
import { openUrl } from '../bridge.js';
import { loadTradeData, itemNames, findUnique, isBaseType } from '../trade/data.js';
import { searchListings, sellerSearchUrl, siteSearchUrl } from '../trade/listings.js';
import { defaultLeague, leagueList } from '../trade/leagues.js';
import { tradeErrorText, priceHtml, relativeTime } from '../trade/display.js';
import { escapeHtml } from '../html.js';

export const MARKET_LIMIT = 20;

const $ = (id) => document.getElementById(id);
const e = (v) => escapeHtml(v);

const page = {
  result: null, league: 'Standard', busy: false, lastQuery: null, dataLoaded: false, said: null,
  // The name suggestions under the search field.
  suggest: { names: [], lower: [], shown: [], active: -1 },
};

// The query document of a search: a unique by its name and base, a base type
// by itself, anything else as the API's free text.
export function marketQuery(q, { online, max, currency }, lookup = { findUnique, isBaseType }) {
  const query = { status: { option: online ? 'online' : 'any' } };
  const unique = lookup.findUnique(q);
  if (unique) {
    query.name = unique.name;
    query.type = unique.type;
  } else if (lookup.isBaseType(q)) {
    query.type = q;
  } else {
    query.term = q;
  }
  const limit = Number(max);
  if (String(max ?? '').trim() !== '' && Number.isFinite(limit) && limit > 0) {
    query.filters = { trade_filters: { filters: { price: { max: limit, option: currency } } } };
  }
  return { query, sort: { price: 'asc' } };
}

// The list's one message row, kept by key so a change of language redraws it.
function say(key, values = {}, bad = false) {
  page.said = { key, values, bad };
  $('mk-list').innerHTML = `<div class="empty-row${bad ? ' bad' : ''}">${e(tr(key, values))}</div>`;
}

const errorMessage = (err) => {
  const m = tradeErrorText(err);
  return tr(m.key, m.values);
};

function card(l, i) {
  // Names from the answer are shown each in its own direction, never turning
  // the text around them.
  const title = [l.name, l.typeLine].filter(Boolean).map((x) => `<bdi>${e(x)}</bdi>`).join(' · ');
  const mods = Array.isArray(l.mods) && l.mods.length
    ? `<div class="mk-mods">${l.mods.map((m) => `<div>${e(m)}</div>`).join('')}</div>` : '';
  return '<div class="card mk-card">'
    + `<div class="card-top"><b class="card-title">${title}</b>`
    + (l.ilvl !== undefined && l.ilvl !== null ? `<span class="muted">ilvl ${e(l.ilvl)}</span>` : '')
    + `<span class="mk-price">${priceHtml(l.price)}</span></div>`
    + mods
    + `<div class="card-foot"><span class="who"><span class="odot${l.online ? ' on' : ''}"></span><bdi>${e(l.seller)}</bdi></span>`
    + `<span class="muted">${e(relativeTime(l.indexed, tr))}</span>`
    + '<span class="card-acts">'
    + `<button type="button" class="btn sm" data-copy="${i}">${iconSvg('copy', 14)}<span>${e(tr('copyWhisper'))}</span></button>`
    + `<button type="button" class="btn sm primary" data-open="${i}" title="${e(tr('openListingTitle'))}">${iconSvg('globe', 14)}<span>${e(tr('openListing'))}</span></button>`
    + '</span></div></div>';
}

function renderResult() {
  const r = page.result;
  $('mk-count').textContent = tr('listed', { n: r.total ?? r.results.length });
  $('mk-open').hidden = false;
  if (!r.results.length) say('noResults');
  else {
    page.said = null;
    $('mk-list').innerHTML = r.results.map(card).join('');
  }
}

function setBusy(on) {
  page.busy = on;
  $('mk-go').disabled = on;
  $('mk-clear').disabled = on;
}

async function search() {
  closeSuggest();
  const q = $('mk-q').value.trim();
  if (!q || page.busy) return;
  setBusy(true);
  $('mk-open').hidden = true;
  $('mk-count').textContent = '';
  say('searching');
  try {
    if (!page.dataLoaded) await loadData();
    page.lastQuery = marketQuery(q, { online: $('mk-online').checked, max: $('mk-max').value, currency: $('mk-cur').value });
    page.result = await searchListings(page.league, page.lastQuery, MARKET_LIMIT);
    renderResult();
  } catch (err) {
    const m = tradeErrorText(err);
    say(m.key, m.values, true);
  } finally {
    setBusy(false);
  }
}

function clearSearch() {
  if (page.busy) return;
  $('mk-q').value = '';
  closeSuggest();
  $('mk-max').value = '';
  $('mk-online').checked = true;
  $('mk-cur').value = 'divine';
  page.result = null;
  page.lastQuery = null;
  $('mk-count').textContent = '';
  $('mk-open').hidden = true;
  say('marketHint');
  $('mk-q').focus();
}

// Only a whisper of one line to the seller the card shows is copied (see
// `whisperTo`); any other is refused as a failed copy.
async function copyWhisper(button, listing) {
  let ok = typeof listing.whisper === 'string' && listing.whisper !== '';
  try {
    if (ok) await navigator.clipboard.writeText(listing.whisper);
  } catch (_) {
    ok = false;
  }
  button.innerHTML = ok ? `${iconSvg('ok', 14)}<span>${e(tr('copied'))}</span>` : `<span>${e(tr('copyFailed'))}</span>`;
}

async function openSeller(button, listing) {
  button.disabled = true;
  try {
    openUrl(await sellerSearchUrl(page.league, page.lastQuery, listing.account));
  } catch (err) {
    button.textContent = errorMessage(err);
  } finally {
    button.disabled = false;
  }
}

function selectLeague(league) {
  const select = $('mk-league');
  if (![...select.options].some((o) => o.value === league)) {
    const o = document.createElement('option');
    o.value = league;
    o.textContent = league;
    select.append(o);
  }
  select.value = league;
}

// ---- name suggestions ----
// The page's own list rather than the engine's: its popup is a white box on
// the dark page, and the first click outside it only closes it.

const SUGGEST_MAX = 10;

// Names that start with the text first, then names that hold it.
export function matchNames(names, lower, text, max = SUGGEST_MAX) {
  const q = text.trim().toLowerCase();
  if (!q) return [];
  const starts = [];
  const inside = [];
  for (let i = 0; i < names.length && starts.length < max; i += 1) {
    if (lower[i].startsWith(q)) starts.push(names[i]);
    else if (inside.length < max && lower[i].includes(q)) inside.push(names[i]);
  }
  return starts.concat(inside).slice(0, max);
}

function closeSuggest() {
  page.suggest.shown = [];
  page.suggest.active = -1;
  $('mk-names').hidden = true;
  $('mk-names').replaceChildren();
  $('mk-q').setAttribute('aria-expanded', 'false');
}

function drawSuggest() {
  const box = $('mk-names');
  box.replaceChildren(...page.suggest.shown.map((n, i) => {
    const o = document.createElement('div');
    o.setAttribute('role', 'option');
    o.dataset.i = String(i);
    o.textContent = n;
    o.classList.toggle('active', i === page.suggest.active);
    o.setAttribute('aria-selected', i === page.suggest.active ? 'true' : 'false');
    return o;
  }));
  box.hidden = false;
  $('mk-q').setAttribute('aria-expanded', 'true');
  const active = box.children[page.suggest.active];
  if (active) active.scrollIntoView({ block: 'nearest' });
}

function suggest() {
  const value = $('mk-q').value;
  const shown = matchNames(page.suggest.names, page.suggest.lower, value);
  // The name as typed is all there is: nothing left to pick.
  if (!shown.length || (shown.length === 1 && shown[0] === value.trim())) {
    closeSuggest();
    return;
  }
  page.suggest.shown = shown;
  page.suggest.active = -1;
  drawSuggest();
}

function pickSuggestion(i) {
  const name = page.suggest.shown[i];
  if (name === undefined) return;
  $('mk-q').value = name;
  closeSuggest();
}

// Answers whether the key was the list's.
function suggestKey(ev) {
  if ($('mk-names').hidden) return false;
  if (ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
    const n = page.suggest.shown.length;
    page.suggest.active = ev.key === 'ArrowDown' ? (page.suggest.active + 1) % n : (page.suggest.active <= 0 ? n - 1 : page.suggest.active - 1);
    drawSuggest();
    return true;
  }
  if (ev.key === 'Enter' && page.suggest.active >= 0) {
    pickSuggestion(page.suggest.active);
    return true;
  }
  if (ev.key === 'Escape') {
    closeSuggest();
    return true;
  }
  return false;
}

async function loadData() {
  await loadTradeData();
  page.dataLoaded = true;
  page.suggest.names = itemNames();
  page.suggest.lower = page.suggest.names.map((n) => n.toLowerCase());
}

// After a change of language: the shown result or message in the new one.
export function redrawMarket() {
  if (page.said) say(page.said.key, page.said.values, page.said.bad);
  else if (page.result) renderResult();
}

export async function enterMarket() {
  let stored = null;
  try {
    stored = localStorage.getItem('league');
  } catch (_) { /* no storage */ }
  if (stored && stored !== page.league) {
    page.league = stored;
    selectLeague(stored);
  }
  $('mk-q').focus();
}

export async function initMarket() {
  $('mk-go').addEventListener('click', search);
  $('mk-q').addEventListener('keydown', (ev) => {
    if (suggestKey(ev)) {
      ev.preventDefault();
      ev.stopPropagation();
      return;
    }
    if (ev.key === 'Enter') search();
  });
  $('mk-q').addEventListener('input', suggest);
  $('mk-q').addEventListener('blur', closeSuggest);
  // Pressed, not clicked: the field keeps the focus, so its blur does not
  // take the list away under the pointer.
  $('mk-names').addEventListener('mousedown', (ev) => {
    ev.preventDefault();
    const o = ev.target.closest('[role="option"]');
    if (o) pickSuggestion(Number(o.dataset.i));
  });
  $('mk-clear').addEventListener('click', clearSearch);
  $('mk-open').addEventListener('click', () => {
    if (page.result) openUrl(siteSearchUrl(page.league, page.result.id));
  });
  $('mk-league').addEventListener('change', () => {
    page.league = $('mk-league').value;
    try {
      localStorage.setItem('league', page.league);
    } catch (_) { /* not stored */ }
  });
  $('mk-list').addEventListener('click', (ev) => {
    const b = ev.target.closest('button[data-copy], button[data-open]');
    if (!b || !page.result) return;
    const listing = page.result.results[Number(b.dataset.copy ?? b.dataset.open)];
    if (!listing) return;
    if (b.dataset.copy !== undefined) copyWhisper(b, listing);
    else openSeller(b, listing);
  });
  say('marketHint');
  page.league = await defaultLeague();
  let leagues;
  try {
    leagues = await leagueList();
  } catch (_) {
    leagues = [];
  }
  const select = $('mk-league');
  select.replaceChildren(...(leagues.length ? leagues : [page.league]).map((l) => {
    const o = document.createElement('option');
    o.value = l;
    o.textContent = l;
    return o;
  }));
  selectLeague(page.league);
  loadData().catch(() => {});
}
