import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseOffer, newBoard, addWhisper, removeCard, REPLIES, relativeTime, sendErrorKey, MAX_CARDS, fittedHeight } from '../../frontend/assets/trade-model.js';

test('offers are recognised in the three forms; other whispers are not offers', () => {
  const none = { item: null, price: null, league: null, where: null };
  const cases = [
    ['@From Zrax: Hi, I would like to buy your Ember Band listed for 5 divine in Standard (stash tab "~b/o"; position: left 3, top 7)',
      { item: 'Ember Band', price: '5 divine', league: 'Standard', where: '"~b/o" · 3, 7' }],
    ['Hi, I would like to buy your Ember Band listed for 5 divine in Standard (stash tab "~b/o"; position: left 3, top 7) extra words',
      { item: 'Ember Band', price: '5 divine', league: 'Standard', where: '"~b/o" · 3, 7' }],
    ['Hi, I would like to buy your Grim Bow listed for 2 exalted in Standard.', { item: 'Grim Bow', price: '2 exalted', league: 'Standard', where: null }],
    ['HI, I WOULD LIKE TO BUY YOUR Ring LISTED FOR 1 chaos IN Hardcore Dawn', { item: 'Ring', price: '1 chaos', league: 'Hardcore Dawn', where: null }],
    ["Hi, I'd like to buy your 10 Divine Orb for my 2000 Exalted Orb in Standard.", { item: '10 Divine Orb', price: '2000 Exalted Orb', league: 'Standard', where: null }],
    ['wtb your bow?', none],
    ['WTB ring', none],
    ['hi, would like to buy a map', none],
    ['hello', null],
    ['', null],
    [null, null],
  ];
  for (const [text, want] of cases) assert.deepEqual(parseOffer(text), want, String(text));
});

const whisper = (name, text, extra = {}) => ({ type: 'whisper', incoming: true, name, text, ...extra });

test('cards: newest first, a repeated whisper replaces its card, at most six, non-offers and outgoing whispers ignored', () => {
  const b = newBoard();
  assert.equal(addWhisper(b, whisper('Zrax', 'hello'), 1), null);
  assert.equal(addWhisper(b, whisper('Zrax', 'wtb bow', { incoming: false }), 1), null);
  assert.equal(addWhisper(b, { type: 'zone', name: 'Zrax', text: 'wtb bow' }, 1), null);
  assert.equal(addWhisper(b, whisper('', 'wtb bow'), 1), null);
  assert.equal(b.cards.length, 0);

  addWhisper(b, whisper('Zrax', 'wtb bow'), 1);
  addWhisper(b, whisper('Yurn', 'wtb bow'), 2);
  addWhisper(b, whisper('Zrax', 'wtb bow'), 3); // same buyer, same text: replaces
  assert.deepEqual(b.cards.map((c) => [c.id, c.buyer, c.at]), [[3, 'Zrax', 3], [2, 'Yurn', 2]]);
  assert.equal(b.fresh, 3);
  addWhisper(b, whisper('Zrax', 'wtb ring'), 4); // same buyer, other text: a second card
  assert.equal(b.cards.length, 3);
  for (let i = 0; i < 5; i++) addWhisper(b, whisper(`P${i}`, 'wtb x'), 10 + i);
  assert.equal(b.cards.length, MAX_CARDS);
  assert.deepEqual(b.cards.map((c) => c.buyer), ['P4', 'P3', 'P2', 'P1', 'P0', 'Zrax']);
  removeCard(b, b.cards[0].id);
  assert.deepEqual(b.cards.map((c) => c.buyer), ['P3', 'P2', 'P1', 'P0', 'Zrax']);
});

test('reply lines, relative times and error texts', () => {
  assert.deepEqual(REPLIES.map((r) => [r.key, r.line('Zrax')]), [
    ['invite', '/invite Zrax'], ['trade', '/tradewith Zrax'], ['thanks', '@Zrax ty, gl!'], ['kick', '/kick Zrax']]);
  const t0 = 1_000_000;
  const cases = [[0, { key: 'justNow' }], [59_999, { key: 'justNow' }], [60_000, { key: 'minAgo', n: 1 }],
    [3_599_999, { key: 'minAgo', n: 59 }], [3_600_000, { key: 'hourAgo', n: 1 }], [7_300_000, { key: 'hourAgo', n: 2 }]];
  for (const [d, want] of cases) assert.deepEqual(relativeTime(t0, t0 + d), want, String(d));
  assert.equal(sendErrorKey('game_not_focused'), 'tradeNotFocused');
  assert.equal(sendErrorKey('not_allowed'), 'tradeSendFailed');
  assert.equal(sendErrorKey('anything'), 'tradeSendFailed');
});

test('the window height: the panel, cut at the bottom of its monitor, never below the height it was made with', () => {
  const cases = [
    [[300, 460, 1080], 300], // room enough
    [[700, 460, 1080], 620], // cut at the bottom
    [[700, 1000, 1080], 140], // dragged low: keeps its first height
    [[100, 1000, 1080], 100],
    [[700, NaN, 1080], 700], // position unknown
    [[700, 460, NaN], 700],
  ];
  for (const [args, want] of cases) assert.equal(fittedHeight(...args), want, args.join(' '));
});
