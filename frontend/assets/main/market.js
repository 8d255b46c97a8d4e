// The market page: a search of the publisher's trade API by item name or base
// type, through the native trade client and its rate limiter, showing the
// twenty cheapest listings with a copy of the seller's whisper and a link to
// the seller's listings on the trade site.
import { translate, iconSvg } from '../icons.js';
import {
  loadTradeData, itemNames, findUnique, isBaseType, searchListings, sellerSearchUrl, siteSearchUrl,
  defaultLeague, leagueList, tradeErrorText, priceHtml, relativeTime, openUrl, escapeHtml,
} from '../trade2.js';

export const MARKET_LIMIT = 20;

const $ = (id) => document.getElementById(id);
const t = (key, values) => translate(key, values) ?? '';
const e = (v) => escapeHtml(v);

const st = { result: null, league: 'Standard', busy: false, lastQuery: null, dataLoaded: false, said: null };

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
  st.said = { key, values, bad };
  $('mk-list').innerHTML = `<div class="empty-row${bad ? ' bad' : ''}">${e(t(key, values))}</div>`;
}

const errorMessage = (err) => {
  const m = tradeErrorText(err);
  return t(m.key, m.values);
};

function card(l, i) {
  const title = [l.name, l.typeLine].filter(Boolean).join(' · ');
  const mods = Array.isArray(l.mods) && l.mods.length
    ? `<div class="mk-mods">${l.mods.map((m) => `<div>${e(m)}</div>`).join('')}</div>` : '';
  return '<div class="card mk-card">'
    + `<div class="card-top"><b class="card-title">${e(title)}</b>`
    + (l.ilvl !== undefined && l.ilvl !== null ? `<span class="muted">ilvl ${e(l.ilvl)}</span>` : '')
    + `<span class="mk-price">${priceHtml(l.price)}</span></div>`
    + mods
    + `<div class="card-foot"><span class="who"><span class="odot${l.online ? ' on' : ''}"></span><span>${e(l.seller)}</span></span>`
    + `<span class="muted">${e(relativeTime(l.indexed, t))}</span>`
    + '<span class="card-acts">'
    + `<button type="button" class="btn sm" data-copy="${i}">${iconSvg('copy', 14)}<span>${e(t('copyWhisper'))}</span></button>`
    + `<button type="button" class="btn sm primary" data-open="${i}" title="${e(t('openListingTitle'))}">${iconSvg('globe', 14)}<span>${e(t('openListing'))}</span></button>`
    + '</span></div></div>';
}

function renderResult() {
  const r = st.result;
  $('mk-count').textContent = t('listed', { n: r.total ?? r.results.length });
  $('mk-open').hidden = false;
  if (!r.results.length) say('noResults');
  else {
    st.said = null;
    $('mk-list').innerHTML = r.results.map(card).join('');
  }
}

function setBusy(on) {
  st.busy = on;
  $('mk-go').disabled = on;
  $('mk-clear').disabled = on;
}

async function search() {
  const q = $('mk-q').value.trim();
  if (!q || st.busy) return;
  setBusy(true);
  $('mk-open').hidden = true;
  $('mk-count').textContent = '';
  say('searching');
  try {
    if (!st.dataLoaded) await loadData();
    st.lastQuery = marketQuery(q, { online: $('mk-online').checked, max: $('mk-max').value, currency: $('mk-cur').value });
    st.result = await searchListings(st.league, st.lastQuery, MARKET_LIMIT);
    renderResult();
  } catch (err) {
    const m = tradeErrorText(err);
    say(m.key, m.values, true);
  } finally {
    setBusy(false);
  }
}

function clearSearch() {
  if (st.busy) return;
  $('mk-q').value = '';
  $('mk-max').value = '';
  $('mk-online').checked = true;
  $('mk-cur').value = 'divine';
  st.result = null;
  st.lastQuery = null;
  $('mk-count').textContent = '';
  $('mk-open').hidden = true;
  say('marketHint');
  $('mk-q').focus();
}

async function copyWhisper(button, listing) {
  let ok = true;
  try {
    await navigator.clipboard.writeText(String(listing.whisper ?? ''));
  } catch (_) {
    ok = false;
  }
  button.innerHTML = ok ? `${iconSvg('ok', 14)}<span>${e(t('copied'))}</span>` : `<span>${e(t('copyFailed'))}</span>`;
}

async function openSeller(button, listing) {
  button.disabled = true;
  try {
    openUrl(await sellerSearchUrl(st.league, st.lastQuery, listing.account));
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

async function loadData() {
  await loadTradeData();
  st.dataLoaded = true;
  $('mk-names').replaceChildren(...itemNames().map((n) => {
    const o = document.createElement('option');
    o.value = n;
    return o;
  }));
}

// After a change of language: the shown result or message in the new one.
export function redrawMarket() {
  if (st.said) say(st.said.key, st.said.values, st.said.bad);
  else if (st.result) renderResult();
}

export async function enterMarket() {
  let stored = null;
  try {
    stored = localStorage.getItem('league');
  } catch (_) { /* no storage */ }
  if (stored && stored !== st.league) {
    st.league = stored;
    selectLeague(stored);
  }
  $('mk-q').focus();
}

export async function initMarket() {
  $('mk-go').addEventListener('click', search);
  $('mk-q').addEventListener('keydown', (ev) => {
    if (ev.key === 'Enter') search();
  });
  $('mk-clear').addEventListener('click', clearSearch);
  $('mk-open').addEventListener('click', () => {
    if (st.result) openUrl(siteSearchUrl(st.league, st.result.id));
  });
  $('mk-league').addEventListener('change', () => {
    st.league = $('mk-league').value;
    try {
      localStorage.setItem('league', st.league);
    } catch (_) { /* not stored */ }
  });
  $('mk-list').addEventListener('click', (ev) => {
    const b = ev.target.closest('button[data-copy], button[data-open]');
    if (!b || !st.result) return;
    const listing = st.result.results[Number(b.dataset.copy ?? b.dataset.open)];
    if (!listing) return;
    if (b.dataset.copy !== undefined) copyWhisper(b, listing);
    else openSeller(b, listing);
  });
  say('marketHint');
  st.league = await defaultLeague();
  let leagues;
  try {
    leagues = await leagueList();
  } catch (_) {
    leagues = [];
  }
  const select = $('mk-league');
  select.replaceChildren(...(leagues.length ? leagues : [st.league]).map((l) => {
    const o = document.createElement('option');
    o.value = l;
    o.textContent = l;
    return o;
  }));
  selectLeague(st.league);
  loadData().catch(() => {});
}
