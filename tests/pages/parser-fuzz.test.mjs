// The item-text parser and the whisper reader under text no game writes:
// the probes that once froze the price window, then a few seconds of
// random mutations of real item texts. Nothing may throw, and no text may
// take long: the parsers read each line in time that grows with its length.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { texts, tradeData } from './trade2-fixtures.mjs';

globalThis.__morviBridge = { invoke: async (name, args) => (name === 'trade_data' ? tradeData(args.kind) : undefined) };
const { parseItemText } = await import('../../frontend/assets/trade/item-text.js');
const { loadTradeData } = await import('../../frontend/assets/trade/data.js');
const { buildQuery } = await import('../../frontend/assets/trade/query.js');
const { parseOffer } = await import('../../frontend/assets/trade-model.js');
await loadTradeData();

const FUZZ_MS = Number(process.env.MORVI_FUZZ_MS || 3000);
// Far above what a linear reading of these texts takes even on a busy
// machine, far below the seconds a backtracking pattern took.
const SLOW_MS = 400;

function timed(fn, input) {
  const start = performance.now();
  const out = fn(input);
  return { out, ms: performance.now() - start };
}

// A small deterministic generator, so a failure can be replayed by its seed.
function rng(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const PIECES = ['1', '9'.repeat(50), '-', '.', '(', ')', '[', ']', '|', '{', '}', ' ', ': ', '+', '%',
  'Physical Damage: ', 'Fire Damage: ', 'Requires Level ', 'Quality: +', 'Sockets: ', 'S ', '(implicit)',
  '(Tier: 2)', 'Prefix Modifier', 'reduced', '--------', '\n', '\r', 'İ', 'ğ', '😀', '\ud800', '\u0000'];

function mutate(text, random) {
  const lines = text.split('\n');
  const n = 1 + Math.floor(random() * 4);
  for (let k = 0; k < n; k++) {
    const at = Math.floor(random() * lines.length);
    const piece = PIECES[Math.floor(random() * PIECES.length)];
    const times = random() < 0.2 ? 1 + Math.floor(random() * 20000) : 1 + Math.floor(random() * 8);
    const insert = piece.repeat(times);
    const line = lines[at];
    const pos = Math.floor(random() * (line.length + 1));
    lines[at] = line.slice(0, pos) + insert + line.slice(pos);
    if (random() < 0.1) lines.splice(at, 0, lines[at]);
  }
  return lines.join('\n');
}

test('the probes that froze the price window now parse at once', () => {
  const head = 'Item Class: Two Hand Maces\nRarity: Rare\nDoom Crusher\nTemple Maul\n--------\n';
  const probes = [
    head + 'Physical Damage: ' + '1'.repeat(80000),
    head + 'Fire Damage: ' + '1-'.repeat(40000),
    head + 'Requires: ' + 'Level'.repeat(20000),
    head + '[' .repeat(100000),
    head + ('+1(' + '1'.repeat(1000)).repeat(50),
    head + ('Adds 1 to 2 Physical Damage\n').repeat(20000),
    'Rarity: Rare\n' + '9'.repeat(5_000_000),
  ];
  for (const p of probes) {
    const { out, ms } = timed(parseItemText, p);
    assert.ok(ms < SLOW_MS, `${p.slice(head.length, head.length + 30)}…: ${ms.toFixed(0)} ms`);
    assert.ok(out === undefined || typeof out === 'object');
  }
  const whispers = [
    'Hi, I would like to buy your ' + ' listed for '.repeat(1000) + ' in '.repeat(1000),
    'Hi, I would like to buy your x for my ' + 'y in '.repeat(20000),
  ];
  for (const w of whispers) {
    const { ms } = timed(parseOffer, w);
    assert.ok(ms < SLOW_MS, `whisper of ${w.length}: ${ms.toFixed(0)} ms`);
  }
  // A real offer is still read.
  assert.deepEqual(parseOffer('Hi, I would like to buy your Ember Beads listed for 5 divine in Standard.'),
    { item: 'Ember Beads', price: '5 divine', league: 'Standard', where: null });
});

test('random mutations of item texts and whispers never throw and never take long', () => {
  const seed = Number(process.env.MORVI_FUZZ_SEED || Date.now() % 1e9);
  const random = rng(seed);
  const items = Object.values(texts);
  const offer = 'Hi, I would like to buy your Ember Beads listed for 5 divine in Standard (stash tab "a"; position: left 1, top 2)';
  const options = { mode: 'm90', sale: 'securable', currency: '', listed: '' };
  const end = Date.now() + FUZZ_MS;
  let runs = 0;
  let worst = 0;
  while (Date.now() < end) {
    const text = mutate(items[Math.floor(random() * items.length)], random);
    const { out, ms } = timed(parseItemText, text);
    worst = Math.max(worst, ms);
    assert.ok(ms < SLOW_MS, `seed ${seed}, run ${runs}: ${ms.toFixed(0)} ms for ${JSON.stringify(text.slice(0, 200))}`);
    if (out) JSON.stringify(buildQuery(out, options));
    const w = mutate(offer, random);
    const o = timed(parseOffer, w);
    assert.ok(o.ms < SLOW_MS, `seed ${seed}, whisper run ${runs}: ${o.ms.toFixed(0)} ms`);
    runs++;
  }
  assert.ok(runs > 50, `only ${runs} runs in ${FUZZ_MS} ms`);
  console.log(`item parser fuzz: ${runs} texts, slowest ${worst.toFixed(1)} ms (seed ${seed})`);
});
