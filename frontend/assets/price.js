// The price window: shows the copied item as a card of tickable properties and
// mods, searches the trade site and lists the cheapest offers with a median.
import './window.js';
import { invoke, listen, windowOp, openUrl } from './bridge.js';
import { tr, applyTranslations, setLanguage, iconSvg, fillIconPlaceholders } from './icons.js';
import { loadTradeData } from './trade/data.js';
import { parseItemText } from './trade/item-text.js';
import { MODES, SALES, CURRENCIES, LISTED, applyMode, buildQuery } from './trade/query.js';
import { searchListings, summarizePrices, siteSearchUrl, sellerSearchUrl } from './trade/listings.js';
import { defaultLeague } from './trade/leagues.js';
import { tradeErrorText, priceHtml, currencyHtml, relativeTime, currencyPictureFailed } from './trade/display.js';
import { EVENTS } from './events.js';

const MAX_HEIGHT = 720;
const SEARCH_LIMIT = 20;
const PERCENT_PROPS = new Set(['quality', 'crit', 'block']);
const TRADE_SITE_LABEL = 'pathofexile.com/trade2';

function readOption(key, list, fallback) {
  try {
    const v = localStorage.getItem(key);
    return v !== null && list.includes(v) ? v : fallback;
  } catch (_) {
    return fallback;
  }
}

function saveOption(key, value) {
  try {
    localStorage.setItem(key, value);
  } catch (_) {
    // Not stored: the choice still holds for this check.
  }
}

const state = {
  item: null,
  text: '',
  result: null,
  status: null, // { key, values } or { raw }, with bad
  league: 'Standard',
  searching: false,
  lastQuery: null,
  options: {
    mode: readOption('evalMode', MODES, 'm90'),
    sale: readOption('evalSale', SALES, 'securable'),
    currency: readOption('evalCur', CURRENCIES, ''),
    listed: readOption('evalListed', LISTED, ''),
  },
  showHidden: false,
  hidden: new Set(),
  seen: new Set(),
  // Each copied item bumps this; answers that arrive for an older item are dropped.
  check: 0,
};

const $ = (id) => document.getElementById(id);

function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined && text !== null) e.textContent = String(text);
  return e;
}

// A name from the trade answer, shown in its own direction without turning
// the text around it.
function bidiIsolated(e) {
  e.dir = 'auto';
  return e;
}

function iconEl(name, size, cls = '') {
  const s = el('span', 'icon ' + cls);
  s.innerHTML = iconSvg(name, size); // fixed drawings of the program
  return s;
}

const errorMessage = (e) => (typeof e === 'string' ? e : String(e && e.message !== undefined ? e.message : e));
const tradeStatus = (e) => ({ ...tradeErrorText(e), bad: true });
const statusText = (s) => (s.raw !== undefined ? s.raw : tr(s.key, s.values));

// ---- actions ----

async function onItem(payload) {
  const text = payload && typeof payload.text === 'string' ? payload.text : '';
  const check = ++state.check;
  // The older item's searches and fetches stop waiting for the rate limits.
  invoke('trade_retire', { check }).catch(() => {});
  state.text = text;
  state.seen = new Set();
  state.result = null;
  state.item = null;
  state.searching = false;
  state.lastQuery = null;
  state.status = { key: 'loadingData' };
  render();
  const league = await defaultLeague();
  if (check !== state.check) return;
  state.league = league;
  try {
    await loadTradeData();
  } catch (e) {
    if (check !== state.check) return;
    state.status = { raw: errorMessage(e), bad: true };
    render();
    return;
  }
  if (check !== state.check) return;
  const item = parseItemText(text);
  state.item = item || null;
  state.showHidden = false;
  state.hidden = new Set();
  if (item) {
    item.mods.forEach((m, i) => { if (!m.enabled) state.hidden.add(i); });
    applyMode(item, state.options.mode);
  }
  if (!item) {
    state.status = { key: 'notAnItem', bad: true };
    render();
    return;
  }
  state.status = null;
  search();
}

async function search() {
  if (!state.item || state.searching) return;
  const check = state.check;
  state.searching = true;
  state.status = { key: 'searching' };
  state.result = null;
  render();
  try {
    state.lastQuery = buildQuery(state.item, state.options);
    const result = await searchListings(state.league, state.lastQuery, SEARCH_LIMIT, check);
    if (check !== state.check) return;
    state.result = result;
    state.status = null;
  } catch (e) {
    if (check !== state.check) return;
    state.status = tradeStatus(e);
  } finally {
    if (check === state.check) {
      state.searching = false;
      render();
    }
  }
}

async function openSeller(listing) {
  const check = state.check;
  try {
    const url = await sellerSearchUrl(state.league, state.lastQuery, listing.account);
    openUrl(url);
    if (check !== state.check) return;
    state.seen.add(listing.id);
  } catch (e) {
    if (check !== state.check) return;
    state.status = tradeStatus(e);
  }
  render();
}

function pickMode(mode) {
  state.options.mode = mode;
  saveOption('evalMode', mode);
  if (state.item) applyMode(state.item, mode);
  search();
}

// ---- number fields ----

function parseBound(text) {
  const t = String(text).trim().replace(',', '.');
  if (t === '') return undefined;
  const n = Number(t);
  return Number.isFinite(n) ? n : undefined;
}

function applyField(input) {
  const target = input._target;
  target[input._bound] = parseBound(input.value);
  target.enabled = true;
}

let rendering = false;

function numberField(target, bound) {
  const input = el('input', 'num');
  input.type = 'text';
  input.inputMode = 'decimal';
  input.placeholder = '—';
  const v = target[bound];
  input.value = typeof v === 'number' && Number.isFinite(v) ? String(v) : '';
  input._target = target;
  input._bound = bound;
  input.addEventListener('click', (e) => e.stopPropagation());
  input.addEventListener('mousedown', (e) => {
    e.stopPropagation();
    // The window never activates by itself; typing needs the focus.
    windowOp('set_focus').catch(() => {});
  });
  input.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    applyField(input);
    search();
  });
  input.addEventListener('change', () => {
    applyField(input);
    if (!rendering) render();
  });
  return input;
}

// ---- rendering ----

function cell(cls, text) {
  return el('div', cls, text);
}

function boxIcon(on) {
  return iconEl(on ? 'check' : 'box', 13, 'box');
}

function propRow(p) {
  const row = el('div', 'row prop' + (p.enabled ? '' : ' off'));
  const label = el('div', 'text');
  label.append(tr('prop_' + p.key) + ': ', el('b', '', p.value));
  if (PERCENT_PROPS.has(p.key)) label.append('%');
  row.append(cell('tier'), boxIcon(p.enabled), label, cell('roll'), numberField(p, 'min'), numberField(p, 'max'));
  row.addEventListener('click', () => {
    p.enabled = !p.enabled;
    render();
  });
  return row;
}

function modRow(m) {
  const matched = m.statId !== undefined;
  const row = el('div', `row mod k-${m.kind}` + (matched && m.enabled ? '' : ' off'));
  let tierText = '';
  if (m.tier && m.tier !== 'I') tierText = m.tier;
  else if (m.kind !== 'explicit') tierText = tr('kind_' + m.kind);
  const tier = cell('tier', tierText);
  if (m.tier && m.tier[0] === 'P') tier.classList.add('tp');
  else if (m.tier && m.tier[0] === 'S') tier.classList.add('ts');
  else if (m.kind === 'implicit') tier.classList.add('ti');
  const roll = cell('roll');
  if (typeof m.roll === 'number') {
    roll.textContent = Math.round(m.roll * 100) + '%';
    roll.classList.add('band' + Math.min(4, Math.floor(m.roll * 5)));
    roll.title = tr('rollTitle');
  }
  if (matched) {
    row.append(tier, boxIcon(m.enabled), cell('text', m.text), roll, numberField(m, 'min'), numberField(m, 'max'));
    row.addEventListener('click', () => {
      m.enabled = !m.enabled;
      render();
    });
  } else {
    row.title = tr('modNoMatch');
    row.append(tier, cell('box'), cell('text', m.text), roll, cell('num'), cell('num'));
  }
  return row;
}

function renderCard(it) {
  const card = el('div', 'card');
  card.classList.add((it.rarity || '').replace(/\s+/g, '') || 'Normal');

  const head = el('div', 'head');
  if (it.name) head.append(el('div', 'name', it.name), el('div', 'base', it.baseType));
  else head.append(el('div', 'name', it.baseType));
  card.append(head);

  const meta = el('div', 'meta');
  meta.append(el('span', '', it.rarity + (it.itemClass ? ' · ' + it.itemClass : '')));
  if (it.ilvl !== undefined) meta.append(el('span', '', tr('itemLevel') + ': ' + it.ilvl));
  if (it.reqLevel !== undefined) meta.append(el('span', '', tr('requiresLevel') + ': ' + it.reqLevel));
  const prefixes = it.mods.filter((m) => /^P/.test(m.tier || '')).length;
  const suffixes = it.mods.filter((m) => /^S/.test(m.tier || '')).length;
  if (prefixes || suffixes) {
    meta.append(el('span', 'affixes', `${prefixes} ${tr('prefix')} · ${suffixes} ${tr('suffix')}`));
  }
  if (it.corrupted) meta.append(el('span', 'corrupt', tr('corrupted')));
  card.append(meta);

  if (it.props.length || it.mods.length) {
    const ch = el('div', 'row colhead');
    // "Tier", "Min" and "Max" are the game's English words in both languages,
    // and so are their capitals.
    for (const [t, english] of [[tr('colTier'), true], ['', false], ['', false], [tr('colRoll'), false], ['Min', true], ['Max', true]]) {
      const c = cell('', t);
      if (english) c.lang = 'en';
      ch.append(c);
    }
    card.append(ch);
  }
  for (const p of it.props) card.append(propRow(p));
  const visible = (i) => state.showHidden || !state.hidden.has(i);
  it.mods.forEach((m, i) => { if (m.kind === 'implicit' && visible(i)) card.append(modRow(m)); });
  it.mods.forEach((m, i) => { if (m.kind !== 'implicit' && visible(i)) card.append(modRow(m)); });

  if (state.hidden.size) {
    const t = el('button', 'hidden-toggle');
    t.type = 'button';
    t.append(iconEl(state.showHidden ? 'up' : 'down', 12),
      el('span', '', state.showHidden ? tr('hideHiddenMods') : tr(state.hidden.size === 1 ? 'showHiddenModsOne' : 'showHiddenMods', { n: state.hidden.size })));
    t.addEventListener('click', () => {
      state.showHidden = !state.showHidden;
      render();
    });
    card.append(t);
  }

  if (it.props.length || it.mods.some((m) => m.statId !== undefined)) {
    const modes = el('div', 'modes');
    for (const mode of MODES) {
      const b = el('button', 'mode' + (mode === state.options.mode ? ' on' : ''), tr('mode_' + mode));
      b.type = 'button';
      b.dataset.mode = mode;
      b.addEventListener('click', () => pickMode(mode));
      modes.append(b);
    }
    card.append(modes);
  }
  return card;
}

function renderBar() {
  const bar = el('div', 'bar');
  const r = state.result;
  if (r) {
    bar.append(el('span', 'count', `${r.results.length} / ${r.total ?? 0}`));
    const from = el('span', 'from', tr('resultsFrom') + ' ');
    const link = el('a', 'site', TRADE_SITE_LABEL);
    const url = siteSearchUrl(state.league, r.id);
    link.setAttribute('href', url);
    link.addEventListener('click', (e) => {
      e.preventDefault();
      openUrl(url);
    });
    from.append(link);
    bar.append(from);
    const sum = summarizePrices(r.results);
    if (sum) {
      const med = el('span', 'median', tr('median') + ': ');
      const v = el('span');
      v.innerHTML = currencyHtml(sum.median, sum.currencyId); // escapes what it inserts
      med.append(v);
      bar.append(med);
    }
  }
  const again = el('button', 'again');
  again.type = 'button';
  again.title = tr('searchAgain');
  again.disabled = state.searching;
  again.append(iconEl('refresh', 14));
  again.addEventListener('click', () => search());
  bar.append(again);
  return bar;
}

function optionSelect(cls, values, current, label, storageKey, field) {
  const s = el('select', cls);
  for (const v of values) {
    const o = el('option', '', label(v));
    o.value = v;
    if (v === current) o.selected = true;
    s.append(o);
  }
  s.addEventListener('change', () => {
    state.options[field] = s.value;
    saveOption(storageKey, s.value);
    search();
  });
  return s;
}

function renderSelects() {
  const row = el('div', 'selects');
  const o = state.options;
  row.append(
    optionSelect('sel-currency', CURRENCIES, o.currency, (v) => tr('pc_' + (v || 'any')), 'evalCur', 'currency'),
    optionSelect('sel-sale', SALES, o.sale, (v) => tr('sale_' + v), 'evalSale', 'sale'),
    optionSelect('sel-listed', LISTED, o.listed, (v) => tr('listed_' + (v || 'any')), 'evalListed', 'listed'),
  );
  return row;
}

function renderListings(results) {
  const box = el('div', 'listings');
  const head = el('div', 'lrow lhead');
  for (const t of ['', tr('colPrice'), 'iLvl', 'Q%', tr('colAccount'), tr('colListed')]) head.append(cell('', t));
  // The game's English abbreviation keeps English capitals ("ILVL", not "İLVL").
  head.children[2].lang = 'en';
  const rows = el('div', 'lrows');
  for (const l of results) {
    const row = el('div', 'lrow');
    const eye = el('button', 'eye' + (state.seen.has(l.id) ? ' seen' : ''));
    eye.type = 'button';
    eye.title = tr('openListingTitle');
    eye.append(iconEl('eye', 15));
    eye.addEventListener('click', () => openSeller(l));
    const price = cell('price');
    price.innerHTML = priceHtml(l.price); // escapes what it inserts
    const seller = cell('seller');
    seller.title = l.seller ?? '';
    seller.append(el('span', 'dot' + (l.online ? ' online' : '')), bidiIsolated(el('span', 'who', l.seller ?? '')));
    const eyeCell = cell('eyecell');
    eyeCell.append(eye);
    row.append(eyeCell, price, cell('ilvl', l.ilvl ?? ''), cell('q', (l.quality ?? 0) + '%'), seller,
      cell('when', relativeTime(l.indexed, tr)));
    rows.append(row);
  }
  box.append(head, rows);
  return box;
}

function render() {
  rendering = true;
  try {
    const body = $('body');
    body.textContent = '';
    if (state.item) body.append(renderCard(state.item), renderBar(), renderSelects());
    if (state.status) body.append(el('div', 'status' + (state.status.bad ? ' bad' : ''), statusText(state.status)));
    if (state.result && !state.status) {
      if (state.result.results.length) body.append(renderListings(state.result.results));
      else body.append(el('div', 'status', tr('noResults')));
    }
  } finally {
    rendering = false;
  }
  fitHeight();
}

// ---- window height ----

let fitting = Promise.resolve();

async function logicalInnerSize() {
  try {
    const [size, scale] = await Promise.all([windowOp('inner_size'), windowOp('scale_factor')]);
    const s = Number(scale);
    if (size && Number.isFinite(size.width) && Number.isFinite(size.height) && s > 0) {
      return { width: size.width / s, height: size.height / s };
    }
  } catch (_) {
    // Fall back to what the page itself sees.
  }
  return { width: window.innerWidth, height: window.innerHeight };
}

function fitHeight() {
  fitting = fitting
    .then(async () => {
      const h = Math.ceil($('wrap').getBoundingClientRect().height);
      if (!(h > 0)) return;
      const inner = await logicalInnerSize();
      if (Math.abs(h - inner.height) <= 1) return;
      await windowOp('set_size', { width: Math.round(inner.width), height: Math.min(h, MAX_HEIGHT) });
    })
    .catch(() => {});
}

// ---- start ----

document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape') invoke('set_price_visible', { visible: false }).catch(() => {});
});

fillIconPlaceholders();
applyTranslations();
render();
listen(EVENTS.evaluateItem, (e) => onItem(e.payload));
listen(EVENTS.langChanged, (e) => {
  setLanguage(e.payload);
  render();
});

// A currency picture that cannot be loaded (offline, or the image host
// unreachable) gives way to the currency's name.
document.addEventListener('error', (e) => currencyPictureFailed(e.target), true);
