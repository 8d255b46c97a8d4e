// The service board: joining, the user's line, the presence heartbeat, the
// message strip and the five tabs (three browse lists, the user's own listings
// with the form for a new one, and the requests with their vouches). Players
// reach each other by whispers that the board copies to the clipboard; it
// never types into the game.
import { tr, currentLanguage, iconSvg } from '../icons.js';
import { api, apiConfig, errorText, loadToken, onTokenChange, setToken } from './api.js';
import { escapeHtml } from '../html.js';
import { beatTimer } from './util.js';
import { shell } from './state.js';
import { confirmDialog, promptDialog } from './dialog.js';
import {
  KINDS, TABS, CATEGORIES, CURRENCIES, REP_LEVELS, REQUEST_STATES, WHISPER_TEMPLATES, whisperLine,
  categoryLabel, boardLeague, listingFilter, newListingBody, listingActions, requestActions, offersTemplates,
} from './board-model.js';

export const HEARTBEAT_MS = 60_000;
const SEARCH_DELAY_MS = 350;
const MESSAGE_MS = 3500;

const $ = (id) => document.getElementById(id);
const e = (v) => escapeHtml(v);

const page = {
  me: null,
  tab: 'service',
  charName: () => null,
  inGame: () => false,
  category: '',
  online: false,
  role: 'incoming',
  listings: [],
  requests: [],
  loading: null, // the filter of the browse load that runs
  again: false,
  searchTimer: 0,
  beats: null, // the heartbeat timer, awake only while a token is stored
  messageTimer: 0,
};

const shown = () => String(shell.current).split(':')[0] === 'board';
const known = (list, v) => (list.includes(v) ? v : '');

// ---- shared marks ----

export function onlineDot({ online = false, inGame = false } = {}) {
  const tip = online ? (inGame ? 'inGame' : 'online') : 'offline';
  return `<span class="odot${online ? ' on' : ''}" title="${e(tr(tip))}"></span>`;
}

export function showBoardMessage(text, bad = false) {
  const el = $('b-toast');
  el.textContent = text;
  el.className = bad ? 'toast bad' : 'toast';
  el.hidden = false;
  clearTimeout(page.messageTimer);
  page.messageTimer = setTimeout(() => { el.hidden = true; }, MESSAGE_MS);
}

function priceMark(price) {
  if (!price || typeof price !== 'object' || price.amount === null || price.amount === undefined) {
    return `<span class="muted">${e(tr('noPrice'))}</span>`;
  }
  const cur = CURRENCIES.includes(price.currency) ? tr(`cur_${price.currency}`) : String(price.currency ?? '');
  return `<span class="price">${e(price.amount)} ${e(cur)}</span>`;
}

const row = (text, bad = false) => `<div class="empty-row${bad ? ' bad' : ''}">${e(text)}</div>`;

function button(attr, act, id, icon, label, cls = '') {
  return `<button type="button" class="btn sm${cls ? ` ${cls}` : ''}" data-${attr}="${act}" data-id="${e(id)}">`
    + `${iconSvg(icon, 14)}<span>${e(tr(label))}</span></button>`;
}

function person(p, dot) {
  const char = p && typeof p.characterName === 'string' && p.characterName
    ? ` <span class="muted">· <bdi>${e(p.characterName)}</bdi></span>` : '';
  return `<span class="who">${dot}<bdi>${e(p && p.displayName)}</bdi>${char}</span>`;
}

// ---- listings ----

const LISTING_BUTTONS = {
  bump: ['bump', 'bump', ''],
  delete: ['trash', 'delete', 'danger'],
  request: ['send', 'requestService', 'primary'],
  whisper: ['copy', 'copyWhisper', ''],
};

export function listingCard(l, { own = false } = {}) {
  const kind = known(KINDS, l.kind);
  const tag = l.category
    ? `<span class="tag">${e(categoryLabel(l.category))}</span>`
    : `<span class="tag${kind ? ` ${kind}` : ''}">${e(String(l.kind ?? '').toUpperCase())}</span>`;
  const owner = l.owner || {};
  const who = own
    ? `<span class="muted">${e(tr(`status_${l.status}`) || String(l.status ?? ''))}</span>`
    : person(owner, onlineDot({ online: owner.online === true, inGame: owner.inGame === true }));
  const acts = listingActions(l, page.me, own).map((a) => {
    const [icon, label, cls] = LISTING_BUTTONS[a];
    return button('act', a, l.id, icon, label, cls);
  });
  return '<div class="card">'
    + `<div class="card-top">${tag}<b class="card-title">${e(l.title)}</b>${priceMark(l.price)}</div>`
    + (l.description ? `<div class="card-desc">${e(l.description)}</div>` : '')
    + `<div class="card-foot">${who}<span class="muted">${e(l.league)}</span>`
    + `<span class="card-acts">${acts.join('')}</span></div>`
    + '</div>';
}

function filterRow(extra = '') {
  return `<div class="b-filter">${extra}`
    + `<button type="button" class="btn icon" id="f-refresh" title="${e(tr('refresh'))}">${iconSvg('refresh', 16)}</button></div>`;
}

function renderBrowse() {
  const body = $('b-body');
  const chips = page.tab !== 'service' ? '' : `<div class="chips" id="f-cats">${
    [['', tr('all')], ...CATEGORIES].map(([id, label]) =>
      `<button type="button" class="chip${page.category === id ? ' on' : ''}" data-cat="${e(id)}">${e(label)}</button>`).join('')}</div>`;
  body.innerHTML = filterRow(`<input type="text" id="f-q" spellcheck="false" placeholder="${e(tr('search'))}">`
    + `<label class="check"><input type="checkbox" id="f-online"${page.online ? ' checked' : ''}><span>${e(tr('onlineOnly'))}</span></label>`)
    + chips + `<div class="b-list" id="b-list">${row(tr('loading'))}</div>`;
  $('f-refresh').addEventListener('click', loadListings);
  $('f-online').addEventListener('change', (ev) => {
    page.online = ev.target.checked;
    loadListings();
  });
  $('f-q').addEventListener('input', () => {
    clearTimeout(page.searchTimer);
    page.searchTimer = setTimeout(loadListings, SEARCH_DELAY_MS);
  });
  if (chips) {
    $('f-cats').addEventListener('click', (ev) => {
      const chip = ev.target.closest('[data-cat]');
      if (!chip) return;
      page.category = chip.dataset.cat;
      clearTimeout(page.searchTimer);
      renderBrowse();
    });
  }
  loadListings();
}

function currentFilter() {
  const q = $('f-q');
  return listingFilter({ tab: page.tab, category: page.category, league: boardLeague(), online: page.online, q: q ? q.value : '' });
}

async function loadListings() {
  const list = $('b-list');
  if (!list || !KINDS.includes(page.tab)) return;
  const filter = currentFilter();
  if (page.loading) {
    // One load at a time. A load asked for the same list is dropped; one for
    // a list that has changed since runs once the running one is done, so
    // the screen never keeps the answer to an older filter.
    if (page.loading.list !== list || JSON.stringify(page.loading.filter) !== JSON.stringify(filter)) page.again = true;
    return;
  }
  page.loading = { list, filter };
  try {
    const r = await api.listings(filter);
    if (!r || !Array.isArray(r.items)) throw new Error('bad_response');
    page.listings = r.items.filter((l) => l && typeof l === 'object');
    list.innerHTML = page.listings.length ? page.listings.map((l) => listingCard(l)).join('') : row(tr('noListings'));
  } catch (err) {
    list.innerHTML = row(errorText(err), true);
  } finally {
    page.loading = null;
    if (page.again) {
      page.again = false;
      loadListings();
    }
  }
}

// ---- own listings ----

function options(values, label) {
  return values.map((v) => `<option value="${e(v)}">${e(label(v))}</option>`).join('');
}

function renderMine() {
  const body = $('b-body');
  body.innerHTML = `<div class="panel b-new"><div class="panel-head">${iconSvg('plus', 16)}<span>${e(tr('newListing'))}</span></div>`
    + '<div class="b-form">'
    + `<label><span>${e(tr('listingKind'))}</span><select id="n-kind">${options(KINDS, (k) => tr(`kind_l_${k}`))}</select></label>`
    + `<label id="n-cat-wrap"><span>${e(tr('category'))}</span><select id="n-cat">${options(CATEGORIES.map(([k]) => k), categoryLabel)}</select></label>`
    + `<label class="full"><span>${e(tr('title'))}</span><input type="text" id="n-title" maxlength="120" spellcheck="false"></label>`
    + `<label class="full"><span>${e(tr('description'))}</span><textarea id="n-desc" maxlength="1000" rows="3" spellcheck="false"></textarea></label>`
    + `<label><span>${e(tr('price'))}</span><input type="number" id="n-amount" min="0" step="any" placeholder="${e(tr('optional'))}"></label>`
    + `<label><span>${e(tr('currency'))}</span><select id="n-cur">${options(CURRENCIES, (c) => tr(`cur_${c}`))}</select></label>`
    + `<div class="b-form-foot full"><span class="hint">${e(tr('rmtNote'))}</span>`
    + `<button type="button" class="btn primary" id="n-go">${e(tr('publish'))}</button></div>`
    + '</div></div>'
    + `<div class="b-list" id="b-list">${row(tr('loading'))}</div>`;
  const kind = $('n-kind');
  const syncKind = () => { $('n-cat-wrap').hidden = kind.value !== 'service'; };
  kind.addEventListener('change', syncKind);
  syncKind();
  $('n-go').addEventListener('click', publish);
  loadMine();
}

async function publish() {
  const fields = newListingBody({
    kind: $('n-kind').value,
    category: $('n-cat').value,
    title: $('n-title').value,
    description: $('n-desc').value,
    amount: $('n-amount').value,
    currency: $('n-cur').value,
  }, boardLeague());
  try {
    await api.createListing(fields);
  } catch (err) {
    showBoardMessage(errorText(err), true);
    return;
  }
  showBoardMessage(tr('published'));
  redraw('mine');
}

async function loadMine() {
  const list = $('b-list');
  try {
    const r = await api.myListings();
    if (!r || !Array.isArray(r.items)) throw new Error('bad_response');
    page.listings = r.items.filter((l) => l && typeof l === 'object');
    list.innerHTML = page.listings.length ? page.listings.map((l) => listingCard(l, { own: true })).join('') : row(tr('noMyListings'));
  } catch (err) {
    list.innerHTML = row(errorText(err), true);
  }
}

// ---- requests ----

const REQUEST_BUTTONS = {
  accept: ['ok', 'accept', 'primary'],
  decline: ['close', 'decline', ''],
  complete: ['ok', 'complete', 'primary'],
  cancel: ['close', 'cancel', ''],
  vouch_up: ['thanks', 'vouchUp', ''],
  vouch_down: ['close', 'vouchDown', 'danger'],
};

export function requestCard(r, role) {
  const status = known(REQUEST_STATES, r.status);
  const listing = r.listing || {};
  const other = r.other || {};
  const acts = requestActions(r, role).map((a) => {
    const [icon, label, cls] = REQUEST_BUTTONS[a];
    return button('ract', a, r.id, icon, label, cls);
  });
  const lang = currentLanguage() === 'en' ? 'en' : 'tr';
  const chips = offersTemplates(r)
    ? `<div class="card-tpl">${WHISPER_TEMPLATES[lang].map((text, i) =>
      `<button type="button" class="chip" data-tpl="${i}" data-id="${e(r.id)}">${iconSvg('copy', 12)}<span>${e(text)}</span></button>`).join('')}</div>`
    : '';
  return '<div class="card">'
    + `<div class="card-top"><span class="tag${status ? ` st-${status}` : ''}">${e(status ? tr(`rs_${status}`) : String(r.status ?? ''))}</span>`
    + `<b class="card-title">${e(listing.title)}</b>${priceMark(listing.price)}</div>`
    + (r.message ? `<div class="card-desc">“${e(r.message)}”</div>` : '')
    + `<div class="card-foot">${person(other, onlineDot({ online: other.online === true }))}`
    + `<span class="card-acts">${acts.join('')}</span></div>`
    + chips
    + '</div>';
}

function renderRequests() {
  const body = $('b-body');
  body.innerHTML = filterRow(`<div class="seg" id="rq-role">${['incoming', 'outgoing'].map((r) =>
    `<button type="button" data-role="${r}"${page.role === r ? ' class="active"' : ''}>${e(tr(r))}</button>`).join('')}</div>`)
    + `<div class="b-list" id="b-list">${row(tr('loading'))}</div>`;
  $('rq-role').addEventListener('click', (ev) => {
    const b = ev.target.closest('[data-role]');
    if (!b) return;
    page.role = b.dataset.role;
    renderRequests();
  });
  $('f-refresh').addEventListener('click', renderRequests);
  loadRequests();
}

async function loadRequests() {
  const list = $('b-list');
  const role = page.role;
  try {
    const r = await api.requests(role);
    if (!r || !Array.isArray(r.items)) throw new Error('bad_response');
    page.requests = r.items.filter((x) => x && typeof x === 'object');
    list.innerHTML = page.requests.length ? page.requests.map((x) => requestCard(x, role)).join('') : row(tr('noRequests'));
  } catch (err) {
    list.innerHTML = row(errorText(err), true);
  }
}

// ---- actions ----

async function copyForChat(text) {
  try {
    if (typeof text !== 'string') throw new Error('not_a_chat_line');
    await navigator.clipboard.writeText(text);
  } catch (_) {
    showBoardMessage(tr('copyFailed'), true);
    return;
  }
  showBoardMessage(tr('copied'));
}

// Draws a tab's view again after an action, when it is still the one shown.
function redraw(tab) {
  if (shown() && page.tab === tab) renderBoard();
}

async function run(op, after) {
  try {
    await op();
  } catch (err) {
    showBoardMessage(errorText(err), true);
    return;
  }
  after();
}

async function listingAction(act, id) {
  const l = page.listings.find((x) => x.id === id);
  if (act === 'request') {
    const note = await promptDialog({ title: tr('dlgRequestTitle'), message: tr('requestPrompt'), ok: tr('dlgSend'), icon: 'send' });
    if (note === null) return;
    await run(() => api.requestService(id, note || undefined), () => showBoardMessage(tr('requestSent')));
  } else if (act === 'whisper') {
    const name = l && l.owner && l.owner.characterName;
    if (typeof name === 'string' && name) copyForChat(whisperLine(name, tr('whisperAbout', { t: String(l.title ?? '') })));
  } else if (act === 'bump') {
    await run(() => api.bumpListing(id), () => {
      showBoardMessage(tr('bumped'));
      redraw('mine');
    });
  } else if (act === 'delete') {
    const yes = await confirmDialog({ danger: true, title: tr('dlgDeleteListing'), message: tr('deleteConfirm'), ok: tr('dlgDelete') });
    if (!yes) return;
    await run(() => api.deleteListing(id), () => redraw('mine'));
  }
}

const REQUEST_OPS = {
  accept: (id) => api.acceptRequest(id),
  decline: (id) => api.declineRequest(id),
  complete: (id) => api.completeRequest(id),
  cancel: (id) => api.cancelRequest(id),
  vouch_up: (id) => api.vouch(id, { positive: true }),
};

async function requestAction(act, id) {
  let op = REQUEST_OPS[act];
  if (act === 'vouch_down') {
    const reason = await promptDialog({ title: tr('dlgVouchDown'), message: tr('vouchReason'), ok: tr('dlgSend'), icon: 'chat' });
    if (reason === null) return;
    op = () => api.vouch(id, { positive: false, comment: reason || undefined });
  }
  if (!op) return;
  await run(() => op(id), () => redraw('requests'));
}

export function onBoardClick(ev) {
  const body = $('b-body');
  const target = ev.target.closest && ev.target.closest('[data-act], [data-ract], [data-tpl]');
  if (!target || !body.contains(target)) return;
  const id = Number(target.dataset.id);
  if (target.dataset.act) {
    listingAction(target.dataset.act, id);
  } else if (target.dataset.ract) {
    requestAction(target.dataset.ract, id);
  } else {
    const r = page.requests.find((x) => x.id === id);
    const name = r && r.other && r.other.characterName;
    const lang = currentLanguage() === 'en' ? 'en' : 'tr';
    const text = WHISPER_TEMPLATES[lang][Number(target.dataset.tpl)];
    if (typeof name === 'string' && name && text) copyForChat(whisperLine(name, text));
  }
}

// ---- frame ----

function renderHeader() {
  const signedIn = page.me !== null;
  $('b-tabs').innerHTML = TABS.map((tab) => {
    const off = !signedIn && (tab === 'mine' || tab === 'requests');
    return `<button type="button" data-tab="${tab}"${page.tab === tab ? ' class="active"' : ''}${off ? ' disabled' : ''}>${e(tr(`tab_${tab}`))}</button>`;
  }).join('');
  const me = page.me;
  if (me) {
    const rep = me.reputation || {};
    const level = known(REP_LEVELS, rep.level);
    $('b-me').innerHTML = `${onlineDot({ online: true })}<b>${e(me.displayName)}</b>`
      + `<span class="tag${level ? ` rep-${level}` : ''}">${e(level ? tr(`rep_${level}`) : String(rep.level ?? ''))}</span>`
      + `<span class="muted">+${e(Number(rep.positive) || 0)} / −${e(Number(rep.negative) || 0)}</span>`;
  } else {
    $('b-me').textContent = '';
  }
  const box = $('b-league');
  if (document.activeElement !== box) box.value = boardLeague();
}

function renderRegister() {
  $('b-body').innerHTML = `<div class="panel register"><div class="panel-head">${iconSvg('store', 16)}<span>${e(tr('boardJoin'))}</span></div>`
    + `<p class="pad">${e(tr('boardJoinDesc'))}</p>`
    + '<div class="reg-form">'
    + `<label><span>${e(tr('displayName'))}</span><input type="text" id="r-name" maxlength="24" placeholder="Morvi" spellcheck="false"></label>`
    + `<label><span>${e(tr('characterName'))}</span><input type="text" id="r-char" maxlength="32" spellcheck="false"></label>`
    + `<button type="button" class="btn primary" id="r-go">${e(tr('boardJoinBtn'))}</button>`
    + '</div></div>';
  $('r-char').value = page.charName() || '';
  $('r-go').addEventListener('click', join);
}

async function join() {
  const name = $('r-name').value.trim();
  const char = $('r-char').value.trim();
  if (name.length < 3) {
    showBoardMessage(tr('err_name_short'), true);
    return;
  }
  let user;
  try {
    user = await api.register(name, char || undefined);
  } catch (err) {
    showBoardMessage(errorText(err), true);
    return;
  }
  page.me = user && typeof user === 'object' ? user : null;
  showBoardMessage(tr('boardWelcome', { n: name }));
  renderBoard();
}

export function renderBoard() {
  if (!shown()) return;
  const token = Boolean(apiConfig.token);
  if (!(token && page.me) && (page.tab === 'mine' || page.tab === 'requests')) page.tab = 'service';
  renderHeader();
  if (!token) renderRegister();
  else if (page.tab === 'mine') renderMine();
  else if (page.tab === 'requests') renderRequests();
  else renderBrowse();
}

function heartbeat() {
  if (!apiConfig.token) return;
  api.heartbeat(page.inGame() === true, boardLeague()).catch(() => {});
}

// The beats keep the beat of one timer that runs from the board's start for
// the life of the window, so a player who joins later is counted from its
// next tick; without a token stored nothing wakes for them.
const beatFollowsToken = () => page.beats.follow(Boolean(apiConfig.token));

export async function startBoard(charName, inGame) {
  page.charName = charName;
  page.inGame = inGame;
  $('b-tabs').addEventListener('click', (ev) => {
    const b = ev.target.closest('button[data-tab]');
    if (!b || b.disabled) return;
    page.tab = b.dataset.tab;
    renderBoard();
  });
  $('b-league').addEventListener('change', () => {
    const league = $('b-league').value.trim() || 'Standard';
    try {
      localStorage.setItem('league', league);
    } catch (_) { /* not stored */ }
    if (page.me) api.updateMe({ league }).catch(() => {});
    $('b-league').value = league;
    renderBoard();
  });
  $('b-body').addEventListener('click', onBoardClick);
  page.beats = beatTimer(Date.now(), HEARTBEAT_MS, heartbeat);
  onTokenChange(beatFollowsToken);
  await loadToken();
  beatFollowsToken();
  if (apiConfig.token) {
    try {
      const me = await api.me();
      if (me && typeof me === 'object' && me.id !== undefined) page.me = me;
    } catch (err) {
      // The service no longer knows this token: the player joins again.
      if (err && err.status === 401) await setToken(null).catch(() => {});
    }
  }
  heartbeat();
  renderBoard();
}

