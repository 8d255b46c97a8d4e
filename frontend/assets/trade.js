// The trade window: a card per incoming offer, with one-click replies typed
// into the game.
import { currentWindow } from './window.js';
import { invoke, listen, tr, trHtml, applyTranslations, setLanguage, iconSvg, fillIconPlaceholders } from './icons.js';
import { escapeHtml } from './html.js';
import { newBoard, addWhisper, removeCard, REPLIES, relativeTime, sendErrorKey, fittedHeight } from './trade-model.js';
import { EVENTS } from './events.js';

const $ = (id) => document.getElementById(id);
const win = currentWindow();

const board = newBoard();
const AGE_REDRAW_MS = 30000;

const page = {
  errorTimer: 0,
  // Redraws the relative times while there are cards to see.
  ageTimer: 0,
};

function ageText(card) {
  const t = relativeTime(card.at, Date.now());
  return trHtml(t.key, t.n === undefined ? undefined : { n: t.n });
}

function cardHtml(card) {
  let h = `<div class="card${card.id === board.fresh ? ' new' : ''}" data-id="${card.id}">`;
  h += `<div class="row head"><bdi class="buyer">${escapeHtml(card.buyer)}</bdi><span class="time">${ageText(card)}</span></div>`;
  if (card.item !== null) {
    h += `<div class="row item"><span>${escapeHtml(card.item)}</span>`;
    if (card.price !== null) h += ` · <span class="price">${escapeHtml(card.price)}</span>`;
    h += '</div>';
    const place = [card.league, card.where].filter((v) => v !== null).map(escapeHtml).join(' · ');
    if (place) h += `<div class="row place">${place}</div>`;
  } else {
    h += `<div class="row raw">${escapeHtml(card.raw)}</div>`;
  }
  h += '<div class="actions">';
  for (const r of REPLIES) {
    const sent = card.sent.has(r.key) ? ' sent' : '';
    h += `<button type="button" class="reply${sent}" data-reply="${r.key}" title="${escapeHtml(r.line(card.buyer))}">` +
      `${iconSvg(r.icon, 13)}<span>${trHtml(r.label)}</span></button>`;
  }
  h += `<button type="button" class="dismiss" data-dismiss title="${trHtml('tradeDismiss')}">${iconSvg('close', 13)}</button>`;
  return `${h}</div></div>`;
}

// The panel's own height, also while the card list is cut short and scrolls.
function panelHeight() {
  const cards = $('cards');
  const hidden = Math.max(0, cards.scrollHeight - cards.clientHeight);
  return Math.ceil($('wrap').getBoundingClientRect().height + hidden);
}

async function fitWindow() {
  const want = panelHeight();
  if (want <= 0) return;
  try {
    const [size, scale, pos, monitor] = await Promise.all([
      win.innerSize(), win.scaleFactor(), win.outerPosition().catch(() => null), win.currentMonitor().catch(() => null)]);
    const s = Number(scale) > 0 ? Number(scale) : 1;
    const top = pos && Number.isFinite(pos.y) ? pos.y / s : NaN;
    const bottom = monitor && Number.isFinite(monitor.y) && Number.isFinite(monitor.height) ? (monitor.y + monitor.height) / s : NaN;
    const height = fittedHeight(want, top, bottom);
    const cards = $('cards');
    // The list gives up what the window cannot hold, and scrolls.
    cards.style.maxHeight = height < want ? `${Math.max(0, cards.scrollHeight - (want - height))}px` : '';
    if (Math.abs(size.height / s - height) > 1) await win.setSize(Math.round(size.width / s), height);
  } catch (_) {
    // The window keeps its size; the cards still scroll inside it.
  }
}

function render() {
  const n = board.cards.length;
  $('count').textContent = n ? String(n) : '';
  $('cards').innerHTML = board.cards.map(cardHtml).join('');
  // A card that has just arrived is the first one: bring it into view.
  if (board.fresh) $('cards').scrollTop = 0;
  board.fresh = 0;
  invoke('set_trade_visible', { visible: n > 0 }).catch(() => {});
  fitWindow();
  ageTimerFollows();
}

// Relative times move on while there are cards to see; an empty board or a
// hidden window (the game behind) wakes nothing.
function ageTimerFollows() {
  const want = board.cards.length > 0 && document.visibilityState === 'visible';
  if (want && !page.ageTimer) page.ageTimer = setInterval(render, AGE_REDRAW_MS);
  else if (!want && page.ageTimer) {
    clearInterval(page.ageTimer);
    page.ageTimer = 0;
  }
}

function showError(key) {
  const el = $('err');
  el.textContent = tr(key);
  el.hidden = false;
  clearTimeout(page.errorTimer);
  render();
  page.errorTimer = setTimeout(() => {
    el.hidden = true;
    render();
  }, 3000);
}

async function reply(card, r) {
  try {
    await invoke('send_chat', { text: r.line(card.buyer) });
  } catch (e) {
    showError(sendErrorKey(e));
    return;
  }
  card.sent.add(r.key);
  if (r.key === 'kick') removeCard(board, card.id);
  render();
}

function onCardsClick(e) {
  const button = e.target.closest && e.target.closest('button');
  const el = button && button.closest('.card');
  if (!el) return;
  const card = board.cards.find((c) => c.id === Number(el.dataset.id));
  if (!card) return;
  if (button.hasAttribute('data-dismiss')) {
    removeCard(board, card.id);
    render();
    return;
  }
  const r = REPLIES.find((x) => x.key === button.dataset.reply);
  if (r) reply(card, r);
}

function start() {
  fillIconPlaceholders();
  applyTranslations();
  $('cards').addEventListener('click', onCardsClick);
  $('header').addEventListener('dblclick', (e) => e.stopPropagation());
  $('clear').addEventListener('click', () => {
    board.cards = [];
    render();
  });
  listen(EVENTS.logEvent, (e) => {
    if (addWhisper(board, e.payload, Date.now())) render();
  });
  listen(EVENTS.langChanged, (e) => {
    setLanguage(e.payload);
    render();
  });
  // Relative times move on; a hidden window (the game behind) is not redrawn.
  // Shown again: the relative times are brought up to date at once.
  document.addEventListener('visibilitychange', () => {
    if (board.cards.length > 0 && document.visibilityState === 'visible') render();
    else ageTimerFollows();
  });
  render();
}

start();
