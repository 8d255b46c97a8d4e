import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  parseZonesDoc, newHistory, onZoneLogEvent, onZoneGameRunning, pruneForSave, clearHistory, zoneDuration,
  zonesView, roundLoading, KEEP_MS,
} from '../../frontend/assets/main/zones-model.js';

const zone = (code, level = 5, seed = null) => ({ type: 'zone', code, level, seed });

function run(events, charName = () => null) {
  const h = newHistory();
  for (const [at, ev] of events) {
    if (ev.running !== undefined) onZoneGameRunning(h, ev.running, at);
    else onZoneLogEvent(h, ev, at, charName);
  }
  return h;
}

test('reading the stored document tells an unreadable one from an absent or empty one', () => {
  const cases = [
    [null, true, 0],
    ['{"version":1,"entries":[{"code":"A","enter":1}]}', true, 1],
    ['{"version":1}', true, 0],
    ['[1,2]', true, 0],
    ['{"entries":[', false, 0],
    ['', false, 0],
  ];
  for (const [text, ok, n] of cases) {
    const r = parseZonesDoc(text);
    assert.equal(r.ok, ok, String(text));
    assert.equal(r.entries.length, n, String(text));
  }
});

test('a stay closes when the next zone is entered or the game stops', () => {
  const h = run([
    [1000, zone('G1_1')],
    [5000, zone('G1_2')],
    [9000, { running: true }],
    [12000, { running: false }],
    [20000, { running: true }],
  ]);
  const [a, b] = h.entries;
  assert.equal(a.leave, 5000);
  assert.equal(b.leave, 12000);
  assert.equal(h.open, null);
  assert.equal(h.entries.length, 2, 're-opening the game creates no entry');
  assert.equal(zoneDuration(h, b, 99999), 7000);

  const live = run([[0, zone('G1_1')]]);
  assert.equal(zoneDuration(live, live.open, 2500), 2500);
  // An entry left open by a program that stopped has no duration and adds nothing.
  const restored = newHistory([{ ...live.open }]);
  assert.equal(zoneDuration(restored, restored.entries[0], 2500), null);
  assert.equal(zonesView(restored, 'all', 2500).time, '0:00');
});

test('scene, loading, death and level events fill the open entry', () => {
  let name = null;
  const h = run([
    [0, zone('SomeArea', 68, 42)],
    [0, { type: 'loading', name: 'Early', seconds: 1 }], // before the scene name: ignored
    [1, { type: 'scene', name: 'Felled Hideout' }],
    [1, { type: 'scene', name: 'Other scene' }],
    [2, { type: 'loading', name: 'Elsewhere', seconds: 2 }],
    [2, { type: 'loading', name: 'Felled Hideout', seconds: 3.45 }],
    [3, { type: 'loading', name: 'Felled Hideout', seconds: 9 }],
    [4, { type: 'death', name: 'Anyone' }],
    [5, { type: 'level', name: 'Lev', class: 'Monk', level: 3 }],
    [6, { type: 'level', name: 'Second', class: 'Monk', level: 4 }],
  ], () => name);
  const e = h.open;
  assert.deepEqual(
    { name: e.name, kind: e.kind, loading: e.loading, deathsUnknown: e.deathsUnknown, char: e.char, seed: e.seed, level: e.level },
    { name: 'Felled Hideout', kind: 'town', loading: 3.5, deathsUnknown: true, char: 'Lev', seed: 42, level: 68 });
  assert.equal(zonesView(h, 'town', 10).count, 1, 'a hideout known by its scene name shows under town');
  assert.equal(zonesView(h, 'all', 10).deaths, '0+');

  name = 'Me';
  onZoneLogEvent(h, zone('MapX'), 20, () => name);
  onZoneLogEvent(h, { type: 'death', name: 'Other' }, 21, () => name);
  onZoneLogEvent(h, { type: 'death', name: 'Me' }, 22, () => name);
  assert.equal(h.open.deaths, 1);
  assert.equal(h.open.char, 'Me');
  assert.equal(onZoneLogEvent(h, { type: 'chat', name: 'x', text: 'y' }, 23, () => name), false);
});

test('loading seconds are kept to one decimal, halves upward, null as 0', () => {
  for (const [s, want] of [[3.45, 3.5], [3.449, 3.4], [4, 4], [0.05, 0.1], [null, 0]]) {
    assert.equal(roundLoading(s), want, String(s));
  }
});

test('a save drops entries older than 30 days and keeps the newest 5000', () => {
  const now = 10 * KEEP_MS;
  const h = newHistory([{ code: 'old', enter: now - KEEP_MS - 60000 }, { code: 'edge', enter: now - KEEP_MS }]);
  let doc = JSON.parse(pruneForSave(h, now));
  assert.deepEqual(doc.entries.map((e) => e.code), ['edge']);
  assert.equal(doc.version, 1);

  const many = newHistory(Array.from({ length: 5001 }, (_, i) => ({ code: `z${i}`, enter: now })));
  doc = JSON.parse(pruneForSave(many, now));
  assert.equal(doc.entries.length, 5000);
  assert.equal(doc.entries[0].code, 'z1');
  assert.equal(many.entries.length, 5000, 'the list in memory is pruned too');
});

test('the view shows at most 300 rows newest first while counting all', () => {
  const h = newHistory(Array.from({ length: 400 }, (_, i) => ({ code: `z${i}`, kind: 'map', enter: i, leave: i + 1000, deaths: 1 })));
  const v = zonesView(h, 'all', 0);
  assert.equal(v.count, 400);
  assert.equal(v.rows.length, 300);
  assert.equal(v.rows[0].code, 'z399');
  assert.equal(v.deaths, '400');
  assert.equal(v.time, '6:40');
  assert.equal(zonesView(h, 'campaign', 0).count, 0);
});

test('clearing keeps only the open entry', () => {
  const h = run([[0, zone('A')], [1, zone('B')]]);
  clearHistory(h);
  assert.deepEqual(h.entries.map((e) => e.code), ['B']);
  const closed = run([[0, zone('A')], [1, { running: false }]]);
  clearHistory(closed);
  assert.deepEqual(closed.entries, []);
});
