// Incoming trade requests: recognising an offer in a whisper, the card list,
// the reply lines and the relative times. No document here: node tests import it.

import { ERRORS } from './errors.js';

export const MAX_CARDS = 6;

const LISTED = /buy your (.+?) listed for (.+?) in (.+?)(?:\s*\(stash tab "(.*?)"; position: left (\d+), top (\d+)\).*)?$/i;
const FOR_MY = /buy your (.+?) for my (.+?) in (.+?)\.?$/i;
const VAGUE = ['would like to buy', 'like to buy your', 'wtb'];

// { item, price, league, where } (all null for an offer without details), or
// null when the whisper is not an offer.
// A whisper is another player's text: its details are read only from one as
// long as the game lets a chat line be, so the patterns never run longer.
const MAX_OFFER_TEXT = 600;

export function parseOffer(text) {
  if (typeof text !== 'string') return null;
  let m = text.length <= MAX_OFFER_TEXT ? LISTED.exec(text) : null;
  if (m) {
    return {
      item: m[1],
      price: m[2],
      league: m[3].replace(/\.$/, ''),
      where: m[4] === undefined ? null : `"${m[4]}" · ${m[5]}, ${m[6]}`,
    };
  }
  m = text.length <= MAX_OFFER_TEXT ? FOR_MY.exec(text) : null;
  if (m) return { item: m[1], price: m[2], league: m[3], where: null };
  const lower = text.toLowerCase();
  if (VAGUE.some((w) => lower.includes(w))) return { item: null, price: null, league: null, where: null };
  return null;
}

// The replies in button order, each with the chat line it types.
export const REPLIES = [
  { key: 'invite', icon: 'invite', label: 'tradeInvite', line: (buyer) => `/invite ${buyer}` },
  { key: 'trade', icon: 'trade', label: 'tradeTrade', line: (buyer) => `/tradewith ${buyer}` },
  { key: 'thanks', icon: 'thanks', label: 'tradeThanks', line: (buyer) => `@${buyer} ty, gl!` },
  { key: 'kick', icon: 'kick', label: 'tradeKick', line: (buyer) => `/kick ${buyer}` },
];

export function newBoard() {
  return { cards: [], nextId: 1, fresh: 0 };
}

// Takes in a log event; answers the new card, or null when it is not an offer.
// The same whisper from the same buyer replaces its card.
export function addWhisper(board, ev, now) {
  if (!ev || ev.type !== 'whisper' || ev.incoming !== true) return null;
  if (typeof ev.name !== 'string' || ev.name === '' || typeof ev.text !== 'string') return null;
  const offer = parseOffer(ev.text);
  if (!offer) return null;
  board.cards = board.cards.filter((c) => !(c.buyer === ev.name && c.raw === ev.text));
  const card = { id: board.nextId++, buyer: ev.name, ...offer, raw: ev.text, at: now, sent: new Set() };
  board.fresh = card.id;
  board.cards.unshift(card);
  board.cards.length = Math.min(board.cards.length, MAX_CARDS);
  return card;
}

export function removeCard(board, id) {
  board.cards = board.cards.filter((c) => c.id !== id);
}

// { key, n } for the translation of a card's age.
export function relativeTime(at, now) {
  const s = Math.floor((now - at) / 1000);
  if (s < 60) return { key: 'justNow' };
  const m = Math.floor(s / 60);
  if (m < 60) return { key: 'minAgo', n: m };
  return { key: 'hourAgo', n: Math.floor(m / 60) };
}

export function sendErrorKey(error) {
  return error === ERRORS.gameNotFocused ? 'tradeNotFocused' : 'tradeSendFailed';
}

// The window's height in logical pixels: the panel's, but no taller than
// the room from the window's top to the bottom of its monitor, so that no
// card ends up below the screen (the cards scroll instead). Without a known
// position or monitor the panel's height stands.
export function fittedHeight(panel, top, monitorBottom) {
  if (!Number.isFinite(top) || !Number.isFinite(monitorBottom)) return panel;
  const room = Math.floor(monitorBottom - top);
  return room >= MIN_FIT_HEIGHT ? Math.min(panel, room) : Math.min(panel, MIN_FIT_HEIGHT);
}

// The window keeps at least the height it was made with when it stands
// lower on its monitor than that.
export const MIN_FIT_HEIGHT = 140;
