// The price window: shows the copied item as a card of tickable properties and
// mods, searches the trade site and lists the cheapest offers with a median.
import './window.js';
import { invoke, listen, windowOp, openUrl } from './bridge.js';
import { tr, applyTranslations, setLanguage, currentLanguage, iconSvg, fillIconPlaceholders } from './icons.js';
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

// What changes while the window is open: the check shown, the parts on
// screen and the window's height.
const page = {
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
  // The body's parts kept from one render to the next.
  view: {
    lang: null,
    card: null, // { item, showHidden, el, rows, modes }
    bar: null, // { el, again, parts, result }
    selects: null,
    status: null, // the status line: a status, or no listings
    listings: null, // { el, rows, row, result, eyes }
  },
  rendering: false,
  boxHeight: 0,
  askedHeight: null, // the last height asked for, until the window has it
  shrinkLater: null,
};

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

const errorMessage = (e) => (typeof e === 'string' ? e : String(e && e.message !== undefined ? e.message : e));
const tradeStatus = (e) => ({ ...tradeErrorText(e), bad: true });
const statusText = (s) => (s.raw !== undefined ? s.raw : tr(s.key, s.values));

// ---- actions ----

// Runs `f` once this task and its promises are done. Unlike a timer it is
// not slowed while the window is hidden.
function afterThisTask(f) {
  const c = new MessageChannel();
  c.port1.onmessage = () => f();
  c.port2.postMessage(null);
}

async function onItem(payload) {
  const text = payload && typeof payload.text === 'string' ? payload.text : '';
  const check = ++page.check;
  // The older item's searches and fetches stop waiting for the rate limits.
  invoke('trade_retire', { check }).catch(() => {});
  page.text = text;
  page.seen = new Set();
  page.result = null;
  page.item = null;
  page.searching = false;
  page.lastQuery = null;
  page.status = { key: 'loadingData' };
  // With the trade data at hand, the search's render follows within this
  // very task, before anything is drawn, and the body goes from the last
  // answer straight to this item; the loading line is drawn only when the
  // data (or the league) is still to come.
  afterThisTask(() => {
    if (check === page.check && page.status && page.status.key === 'loadingData') render();
  });
  const league = await defaultLeague();
  if (check !== page.check) return;
  page.league = league;
  try {
    await loadTradeData();
  } catch (e) {
    if (check !== page.check) return;
    page.status = { raw: errorMessage(e), bad: true };
    render();
    return;
  }
  if (check !== page.check) return;
  const item = parseItemText(text);
  page.item = item || null;
  page.showHidden = false;
  page.hidden = new Set();
  if (item) {
    item.mods.forEach((m, i) => { if (!m.enabled) page.hidden.add(i); });
    applyMode(item, page.options.mode);
  }
  if (!item) {
    page.status = { key: 'notAnItem', bad: true };
    render();
    return;
  }
  page.status = null;
  search();
}

async function search() {
  if (!page.item || page.searching) return;
  const check = page.check;
  page.searching = true;
  page.status = { key: 'searching' };
  page.result = null;
  render();
  try {
    page.lastQuery = buildQuery(page.item, page.options);
    const result = await searchListings(page.league, page.lastQuery, SEARCH_LIMIT, check);
    if (check !== page.check) return;
    page.result = result;
    page.status = null;
  } catch (e) {
    if (check !== page.check) return;
    page.status = tradeStatus(e);
  } finally {
    if (check === page.check) {
      page.searching = false;
      render();
    }
  }
}

async function openSeller(listing) {
  const check = page.check;
  try {
    const url = await sellerSearchUrl(page.league, page.lastQuery, listing.account);
    openUrl(url);
    if (check !== page.check) return;
    page.seen.add(listing.id);
  } catch (e) {
    if (check !== page.check) return;
    page.status = tradeStatus(e);
  }
  render();
}

function pickMode(mode) {
  page.options.mode = mode;
  saveOption('evalMode', mode);
  if (page.item) applyMode(page.item, mode);
  search();
}

// ---- number fields ----

function parseBound(text) {
  const t = String(text).trim().replace(',', '.');
  if (t === '') return undefined;
  const n = Number(t);
  return Number.isFinite(n) ? n : undefined;
}

const boundText = (v) => (typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

function applyField(field) {
  field.target[field.bound] = parseBound(field.input.value);
  field.target.enabled = true;
  // The next render shows the bound as applied (12,5 as 12.5).
  field.shown = null;
}

// A min or max field of a property or mod. A render writes into the field
// only when its bound changed, so text being typed stays until it is applied.
function numberField(target, bound) {
  const input = el('input', 'num');
  input.type = 'text';
  input.inputMode = 'decimal';
  input.placeholder = '—';
  const field = { input, target, bound, shown: boundText(target[bound]) };
  input.value = field.shown;
  input.addEventListener('click', (e) => e.stopPropagation());
  input.addEventListener('mousedown', (e) => {
    e.stopPropagation();
    // The window never activates by itself; typing needs the focus.
    windowOp('set_focus').catch(() => {});
  });
  input.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    applyField(field);
    search();
  });
  input.addEventListener('change', () => {
    applyField(field);
    if (!page.rendering) render();
  });
  return field;
}

function updateField(field) {
  const text = boundText(field.target[field.bound]);
  if (text === field.shown) return;
  field.input.value = text;
  field.shown = text;
}

// ---- rendering ----
//
// The body keeps its parts from one render to the next, and a render changes
// only what the state changed: a search or its answer leaves the item's card
// as it is, and the listing rows are built once per answer. A change of
// language builds every part again.

function cell(cls, text) {
  return el('div', cls, text);
}

// Each icon's drawing is parsed once; its uses are copies.
const iconDrawings = new Map();
function iconEl(name, size, cls = '') {
  const key = `${name}:${size}`;
  let drawing = iconDrawings.get(key);
  if (!drawing) {
    const t = document.createElement('template');
    t.innerHTML = iconSvg(name, size); // fixed drawings of the program
    drawing = t.content;
    iconDrawings.set(key, drawing);
  }
  const s = el('span', 'icon ' + cls);
  s.append(document.importNode(drawing, true));
  return s;
}

const boxIcon = (on) => iconEl(on ? 'check' : 'box', 13, 'box');

// A property or matched mod: its row is greyed and its box ticked as the
// target is enabled, and its fields follow the target's bounds.
function tickRow(cls, target, cells, fields) {
  const row = el('div', cls + (target.enabled ? '' : ' off'));
  const rec = { row, cls, target, fields, enabled: target.enabled, box: boxIcon(target.enabled) };
  row.append(cells[0], rec.box, ...cells.slice(1), ...fields.map((f) => f.input));
  row.addEventListener('click', () => {
    target.enabled = !target.enabled;
    render();
  });
  return rec;
}

function updateRow(rec) {
  if (rec.enabled !== rec.target.enabled) {
    rec.enabled = rec.target.enabled;
    rec.row.className = rec.cls + (rec.enabled ? '' : ' off');
    const box = boxIcon(rec.enabled);
    rec.box.replaceWith(box);
    rec.box = box;
  }
  for (const f of rec.fields) updateField(f);
}

function propRow(p) {
  const label = el('div', 'text');
  label.append(tr('prop_' + p.key) + ': ', el('b', '', p.value));
  if (PERCENT_PROPS.has(p.key)) label.append('%');
  return tickRow('row prop', p, [cell('tier'), label, cell('roll')], [numberField(p, 'min'), numberField(p, 'max')]);
}

// An unmatched mod has no box and no fields: its row never changes.
function modRow(m) {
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
  const cls = `row mod k-${m.kind}`;
  if (m.statId !== undefined) {
    return tickRow(cls, m, [tier, cell('text', m.text), roll], [numberField(m, 'min'), numberField(m, 'max')]);
  }
  const row = el('div', cls + ' off');
  row.title = tr('modNoMatch');
  row.append(tier, cell('box'), cell('text', m.text), roll, cell('num'), cell('num'));
  return { row, fixed: true };
}

function buildCard(it) {
  const card = el('div', 'card');
  card.classList.add((it.rarity || '').replace(/\s+/g, '') || 'Normal');
  const rec = { item: it, showHidden: page.showHidden, el: card, rows: [], modes: [] };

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
  const add = (r) => {
    card.append(r.row);
    if (!r.fixed) rec.rows.push(r);
  };
  for (const p of it.props) add(propRow(p));
  const visible = (i) => page.showHidden || !page.hidden.has(i);
  it.mods.forEach((m, i) => { if (m.kind === 'implicit' && visible(i)) add(modRow(m)); });
  it.mods.forEach((m, i) => { if (m.kind !== 'implicit' && visible(i)) add(modRow(m)); });

  if (page.hidden.size) {
    const t = el('button', 'hidden-toggle');
    t.type = 'button';
    t.append(iconEl(page.showHidden ? 'up' : 'down', 12),
      el('span', '', page.showHidden ? tr('hideHiddenMods') : tr(page.hidden.size === 1 ? 'showHiddenModsOne' : 'showHiddenMods', { n: page.hidden.size })));
    t.addEventListener('click', () => {
      page.showHidden = !page.showHidden;
      render();
    });
    card.append(t);
  }

  if (it.props.length || it.mods.some((m) => m.statId !== undefined)) {
    const modes = el('div', 'modes');
    for (const mode of MODES) {
      const b = el('button', 'mode' + (mode === page.options.mode ? ' on' : ''), tr('mode_' + mode));
      b.type = 'button';
      b.dataset.mode = mode;
      b.addEventListener('click', () => pickMode(mode));
      modes.append(b);
      rec.modes.push(b);
    }
    card.append(modes);
  }
  return rec;
}

// The card stays while its item and the hidden mods' toggle stay.
function cardPart() {
  const it = page.item;
  if (!it) return null;
  let c = page.view.card;
  if (!c || c.item !== it || c.showHidden !== page.showHidden) {
    c = page.view.card = buildCard(it);
    return c.el;
  }
  for (const r of c.rows) updateRow(r);
  for (const b of c.modes) b.classList.toggle('on', b.dataset.mode === page.options.mode);
  return c.el;
}

function resultParts(r) {
  const parts = [el('span', 'count', `${r.results.length} / ${r.total ?? 0}`)];
  const from = el('span', 'from', tr('resultsFrom') + ' ');
  const link = el('a', 'site', TRADE_SITE_LABEL);
  const url = siteSearchUrl(page.league, r.id);
  link.setAttribute('href', url);
  link.addEventListener('click', (e) => {
    e.preventDefault();
    openUrl(url);
  });
  from.append(link);
  parts.push(from);
  const sum = summarizePrices(r.results);
  if (sum) {
    const med = el('span', 'median', tr('median') + ': ');
    const v = el('span');
    v.innerHTML = currencyHtml(sum.median, sum.currencyId); // escapes what it inserts
    med.append(v);
    parts.push(med);
  }
  return parts;
}

// The result bar: the answer's count, link and median before the search-again
// button, which is there for every item.
function barPart() {
  if (!page.item) return null;
  let b = page.view.bar;
  if (!b) {
    const bar = el('div', 'bar');
    const again = el('button', 'again');
    again.type = 'button';
    again.title = tr('searchAgain');
    again.append(iconEl('refresh', 14));
    again.addEventListener('click', () => search());
    bar.append(again);
    b = page.view.bar = { el: bar, again, parts: [], result: null };
  }
  if (b.result !== page.result) {
    for (const p of b.parts) p.remove();
    b.parts = page.result ? resultParts(page.result) : [];
    for (const p of b.parts) b.el.insertBefore(p, b.again);
    b.result = page.result;
  }
  b.again.disabled = page.searching;
  return b.el;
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
    page.options[field] = s.value;
    saveOption(storageKey, s.value);
    search();
  });
  return s;
}

// Only the player changes the options, through these selects themselves.
function selectsPart() {
  if (!page.item) return null;
  if (!page.view.selects) {
    const row = el('div', 'selects');
    const o = page.options;
    row.append(
      optionSelect('sel-currency', CURRENCIES, o.currency, (v) => tr('pc_' + (v || 'any')), 'evalCur', 'currency'),
      optionSelect('sel-sale', SALES, o.sale, (v) => tr('sale_' + v), 'evalSale', 'sale'),
      optionSelect('sel-listed', LISTED, o.listed, (v) => tr('listed_' + (v || 'any')), 'evalListed', 'listed'),
    );
    page.view.selects = row;
  }
  return page.view.selects;
}

function statusPart() {
  let cls;
  let text;
  if (page.status) {
    cls = 'status' + (page.status.bad ? ' bad' : '');
    text = statusText(page.status);
  } else if (page.result && !page.result.results.length) {
    cls = 'status';
    text = tr('noResults');
  } else {
    return null;
  }
  const s = page.view.status || (page.view.status = el('div'));
  if (s.className !== cls) s.className = cls;
  if (s.textContent !== text) s.textContent = text;
  return s;
}

// The listing table keeps its head; each answer fills its rows, copies of
// one row's skeleton.
function listingTable() {
  const box = el('div', 'listings');
  const head = el('div', 'lrow lhead');
  for (const t of ['', tr('colPrice'), 'iLvl', 'Q%', tr('colAccount'), tr('colListed')]) head.append(cell('', t));
  // The game's English abbreviation keeps English capitals ("ILVL", not "İLVL").
  head.children[2].lang = 'en';
  const rows = el('div', 'lrows');
  box.append(head, rows);

  const row = el('div', 'lrow');
  const eyeCell = cell('eyecell');
  const eye = el('button', 'eye');
  eye.type = 'button';
  eye.title = tr('openListingTitle');
  eye.append(iconEl('eye', 15));
  eyeCell.append(eye);
  const seller = cell('seller');
  seller.append(el('span', 'dot'), bidiIsolated(el('span', 'who')));
  row.append(eyeCell, cell('price'), cell('ilvl'), cell('q'), seller, cell('when'));
  return { el: box, rows, row, result: null, eyes: [] };
}

function fillListings(table, results) {
  // The prices' markup is read in one go.
  const prices = document.createElement('template');
  prices.innerHTML = results.map((l) => `<div class="price">${priceHtml(l.price)}</div>`).join(''); // escapes what it inserts
  const priceCells = [...prices.content.children];
  table.eyes = [];
  const rows = results.map((l, i) => {
    const row = table.row.cloneNode(true);
    const [eyeCell, price, ilvl, q, seller, when] = row.children;
    const eye = eyeCell.firstChild;
    const seen = page.seen.has(l.id);
    if (seen) eye.classList.add('seen');
    eye.addEventListener('click', () => openSeller(l));
    table.eyes.push({ id: l.id, eye, seen });
    price.replaceWith(priceCells[i]);
    ilvl.textContent = l.ilvl ?? '';
    q.textContent = (l.quality ?? 0) + '%';
    seller.title = l.seller ?? '';
    if (l.online) seller.firstChild.classList.add('online');
    seller.lastChild.textContent = l.seller ?? '';
    when.textContent = relativeTime(l.indexed, tr);
    return row;
  });
  table.rows.replaceChildren(...rows);
  table.result = page.result;
}

function listingsPart() {
  if (!page.result || page.status || !page.result.results.length) return null;
  const l = page.view.listings || (page.view.listings = listingTable());
  if (l.result !== page.result) fillListings(l, page.result.results);
  for (const e of l.eyes) {
    const seen = page.seen.has(e.id);
    if (seen !== e.seen) {
      e.seen = seen;
      e.eye.classList.toggle('seen', seen);
    }
  }
  return l.el;
}

function render() {
  page.rendering = true;
  try {
    const lang = currentLanguage();
    if (page.view.lang !== lang) {
      page.view.lang = lang;
      page.view.card = page.view.bar = page.view.selects = page.view.listings = null;
    }
    const parts = [cardPart(), barPart(), selectsPart(), statusPart(), listingsPart()].filter(Boolean);
    // Parts that stay are left in place (they keep their order); only those
    // that come or go move.
    const body = $('body');
    const keep = new Set(parts);
    for (const c of [...body.children]) if (!keep.has(c)) c.remove();
    parts.forEach((p, i) => {
      if (body.children[i] !== p) body.insertBefore(p, body.children[i] || null);
    });
  } finally {
    page.rendering = false;
  }
}

// ---- window height ----
//
// The window follows the wrap box's height, at most 720 px. The engine tells
// the box's size after the layout of a frame it draws anyway, and only when
// the size changed, so nothing here forces a layout or asks the native side
// anything; the window is resized only when its height would change.
//
// While the trade data loads or a search runs, the body stands between two
// answers: the window grows at once, so that nothing is cut, but it shrinks
// only once the answer is shown (or the wait goes on), so a check or a new
// search does not shrink the window and grow it back a moment later.

const SHRINK_WAIT_MS = 600;

const betweenAnswers = () => page.searching || (page.status !== null && page.status.key === 'loadingData');

function fitHeight(waited = false) {
  clearTimeout(page.shrinkLater);
  page.shrinkLater = null;
  const h = Math.min(Math.ceil(page.boxHeight), MAX_HEIGHT);
  if (!(h > 0)) return;
  const now = page.askedHeight ?? window.innerHeight;
  if (Math.abs(h - now) <= 1) return;
  if (h < now && !waited && betweenAnswers()) {
    page.shrinkLater = setTimeout(() => fitHeight(true), SHRINK_WAIT_MS);
    return;
  }
  page.askedHeight = h;
  windowOp('set_size', { width: window.innerWidth, height: h }).catch(() => {
    page.askedHeight = null;
  });
}

window.addEventListener('resize', () => {
  page.askedHeight = null;
});

new ResizeObserver((entries) => {
  const e = entries[entries.length - 1];
  const box = e.borderBoxSize && e.borderBoxSize[0];
  page.boxHeight = box ? box.blockSize : e.target.getBoundingClientRect().height;
  fitHeight();
}).observe($('wrap'));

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
