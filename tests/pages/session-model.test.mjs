import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  zoneKind, formatDuration, freshRecord, loadRecord, newTracker, setGameRunning, onSessionLogEvent,
  sessionView, playTime, openRun,
} from '../../frontend/assets/main/session-model.js';

test('zoneKind classifies area codes, the map rule ignoring case and the campaign rule not', () => {
  const cases = [
    ['MapCrypt', undefined, 'map'],
    ['mapcrypt', undefined, 'map'],
    ['G1_town', undefined, 'town'],
    ['g1_town', undefined, 'town'],
    ['HideoutFelled', undefined, 'town'],
    ['SomeArea', 'Overgrown Hideout', 'town'],
    ['G1_1', undefined, 'campaign'],
    ['G12_3', 'The Riverbank', 'campaign'],
    ['g1_1', undefined, 'other'],
    ['G_1', undefined, 'other'],
    ['', undefined, 'other'],
  ];
  for (const [code, scene, kind] of cases) assert.equal(zoneKind(code, scene), kind, `${code} / ${scene}`);
});

test('formatDuration writes minutes and seconds, hours once reached', () => {
  const cases = [[0, '0:00'], [59999, '0:59'], [61000, '1:01'], [3599000, '59:59'], [3600000, '1:00:00'],
    [3661000, '1:01:01'], [-5, '0:00']];
  for (const [ms, text] of cases) assert.equal(formatDuration(ms), text, String(ms));
});

test('a stored record is laid over a fresh one; a broken one starts a fresh session', () => {
  const now = 1_000_000;
  const stored = { ...freshRecord(5), deaths: 3, extra: 'kept' };
  delete stored.runs;
  const ok = loadRecord(JSON.stringify(stored), now);
  assert.equal(ok.restored, true);
  assert.equal(ok.record.deaths, 3);
  assert.deepEqual(ok.record.runs, []);
  assert.equal(ok.record.extra, 'kept');

  for (const text of [null, '', '{not json', '[]', '7', '{"deaths":"many"}', '{"time":null}',
    '{"current":{"code":"G1_1"}}', '{"runs":[{"code":1}]}']) {
    const r = loadRecord(text, now);
    assert.equal(r.restored, false, String(text));
    assert.deepEqual(r.record, freshRecord(now));
    // The fresh tracker takes events without throwing.
    const t = newTracker(r.record);
    onSessionLogEvent(t, { type: 'zone', code: 'MapA', level: 70, seed: 1 }, now + 1, () => null);
    assert.equal(t.rec.runs.length, 1);
  }
});

// Runs a table of [ms offset, event] through a tracker whose game is running.
function play(events, { charName = () => null, start = 0 } = {}) {
  const t = newTracker(freshRecord(start));
  setGameRunning(t, true, start);
  for (const [at, ev] of events) {
    if (ev.running !== undefined) setGameRunning(t, ev.running, at);
    else onSessionLogEvent(t, ev, at, charName);
  }
  return t;
}

const zone = (code, seed = null, level = 70) => ({ type: 'zone', code, level, seed });

test('map runs continue through a town and end on a new map, another seed or a campaign zone', () => {
  const t = play([
    [0, zone('MapA', 1)],
    [1000, zone('HideoutX')],
    [2000, zone('MapA', 1)], // same map and seed: same run
    [5000, zone('MapA', 2)], // new seed: new run
    [6000, zone('MapB', 3)],
    [8000, zone('G1_1', null, 1)], // campaign ends the run
    [9000, zone('G1_town', null, 1)],
  ]);
  const runs = t.rec.runs;
  assert.equal(runs.length, 3);
  assert.deepEqual(runs.map((r) => [r.code, r.seed, r.done, r.activeMs]),
    [['MapA', 1, true, 4000], ['MapA', 2, true, 1000], ['MapB', 3, true, 2000]]);
  assert.equal(openRun(t.rec), null);
  assert.deepEqual(t.rec.time, { campaign: 1000, map: 7000, town: 1000, other: 0 });
});

test('a hideout known only by its scene name counts as town time and its run is already ended', () => {
  const t = play([
    [0, zone('MapA', 1)],
    [0, { type: 'scene', name: 'Crypt' }],
    [3000, zone('SomeArea')],
    [3000, { type: 'scene', name: 'Felled Hideout' }],
    [3000, { type: 'scene', name: 'Later scene' }],
    [7000, { type: 'afk', on: true }],
  ]);
  const v = sessionView(t, 7000);
  assert.equal(t.rec.runs[0].name, 'Crypt');
  assert.equal(t.rec.runs[0].done, true);
  assert.equal(t.rec.current.kind, 'town');
  assert.equal(t.rec.current.name, 'Felled Hideout');
  assert.equal(v.split.town, 4000);
  assert.equal(v.split.map, 3000);
  assert.equal(v.avgRun, '0:03');
});

test('deaths and level-ups count for the known character only, every one while none is known', () => {
  let name = null;
  const t = play([
    [0, zone('MapA', 1)],
    [1, { type: 'death', name: 'Other' }],
    [2, { type: 'level', name: 'Other', class: 'Witch', level: 12 }],
  ], { charName: () => name });
  assert.equal(t.rec.deaths, 1);
  assert.equal(t.rec.runs[0].deaths, 1);
  assert.equal(sessionView(t, 3).levels, '+1');
  name = 'Me';
  onSessionLogEvent(t, { type: 'death', name: 'Other' }, 4, () => name);
  onSessionLogEvent(t, { type: 'level', name: 'Other', level: 40 }, 4, () => name);
  onSessionLogEvent(t, { type: 'death', name: 'Me' }, 5, () => name);
  onSessionLogEvent(t, { type: 'level', name: 'Me', level: 14 }, 5, () => name);
  assert.equal(t.rec.deaths, 2);
  assert.equal(sessionView(t, 6).levels, '+3');
  assert.equal(sessionView(newTracker(freshRecord(0)), 0).levels, '0');
});

test('a login after more than 30 minutes of silence starts a fresh session; sooner or other kinds do not', () => {
  const gap = 30 * 60 * 1000;
  const keep = play([[0, { type: 'death', name: 'x' }], [gap, { type: 'login' }]]);
  assert.equal(keep.rec.deaths, 1);
  const fresh = play([[0, { type: 'death', name: 'x' }], [gap + 1, { type: 'login' }]]);
  assert.equal(fresh.rec.deaths, 0);
  assert.equal(fresh.rec.start, gap + 1);
  const other = play([[0, { type: 'death', name: 'x' }], [gap * 3, { type: 'scene', name: 'A' }]]);
  assert.equal(other.rec.deaths, 1);
});

test('loading time adds up; a null duration adds nothing', () => {
  const t = play([[0, { type: 'loading', name: 'A', seconds: 2.5 }], [1, { type: 'loading', name: 'B', seconds: null }]]);
  assert.equal(t.rec.loadingSec, 2.5);
  assert.equal(sessionView(t, 1).loading, '0:02');
});

test('play time counts only while the game runs; the game stopping closes the zone slice', () => {
  const t = play([
    [0, zone('G1_1', null, 1)],
    [10_000, { running: false }],
    [50_000, zone('G1_2', null, 2)], // the log may still write while the game is gone
    [60_000, { running: true }],
  ]);
  assert.equal(playTime(t, 70_000), 20_000);
  assert.equal(t.rec.time.campaign, 10_000);
  // The zone seen while stopped is current again once the game runs.
  assert.equal(t.rec.current.code, 'G1_2');

  const stop = newTracker(freshRecord(0));
  stop.rec.current = { code: 'G1_1', name: 'G1_1', kind: 'campaign', since: 0 };
  assert.equal(setGameRunning(stop, false, 100), true);
  assert.equal(stop.rec.current, null, 'a restored slice is dropped when the game is not running');
  assert.equal(setGameRunning(stop, false, 200), false);
});

test('the run list keeps the newest 100 runs', () => {
  const events = [];
  for (let i = 0; i < 101; i++) events.push([i * 10, zone(`Map${i}`, i)]);
  const t = play(events);
  assert.equal(t.rec.runs.length, 100);
  assert.equal(t.rec.runs[0].code, 'Map1');
  assert.equal(sessionView(t, 2000).runCount, 100);
});
