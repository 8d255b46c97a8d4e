import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  loadProgress, saveProgress, progressKey, decideMode, recordState, toggleStep, zoneLevel, levelAdvice, actProgress,
  nextZones, remainingRewards, charLabel, guideActs,
} from '../../frontend/assets/overlay-model.js';

function memoryStorage(init = {}) {
  const m = new Map(Object.entries(init));
  return { getItem: (k) => (m.has(k) ? m.get(k) : null), setItem: (k, v) => m.set(k, String(v)), removeItem: (k) => m.delete(k), m };
}

const fresh = () => ({ done: {}, visited: {}, last: null, campaignDone: false });
const st = (zone, zone_name, extra = {}) => ({ zone, zone_name, log_path: '/x/Client.txt', ...extra });

test('the guide mode follows the state: waiting, active, paused in a hideout, off for maps and for the rest', () => {
  const paused = { ...fresh(), last: { code: 'G2_4_1', name: 'Keth' } };
  const done = { ...paused, campaignDone: true };
  const cases = [
    [null, fresh(), { mode: 'waiting', line: 'waitingLog' }],
    [{}, fresh(), { mode: 'waiting', line: 'waitingLog' }],
    [{ log_path: '/x' }, fresh(), { mode: 'waiting', line: 'enterZone' }],
    [st('MapBluff', 'Bluff'), fresh(), { mode: 'off', reason: 'maps' }],
    [st('mapX', null), fresh(), { mode: 'off', reason: 'maps' }],
    [st('EXPEDITIONlogbook', null), fresh(), { mode: 'off', reason: 'maps' }],
    [st('BreachA', null), fresh(), { mode: 'off', reason: 'maps' }],
    [st('Ritual_1', null), fresh(), { mode: 'off', reason: 'maps' }],
    [st('DeliriumX', null), fresh(), { mode: 'off', reason: 'maps' }],
    [st('G3_town', 'Ziggurat Refuge'), fresh(), { mode: 'off', reason: 'maps' }],
    [st('HideoutFelled', 'Felled Hideout'), fresh(), { mode: 'off', reason: 'other' }],
    [st('HideoutFelled', 'Felled Hideout'), done, { mode: 'off', reason: 'other' }],
    [st('SomethingElse', null), paused, { mode: 'off', reason: 'other' }],
  ];
  for (const [state, progress, want] of cases) assert.deepEqual(decideMode(state, progress), want, JSON.stringify(state));

  const a = decideMode(st('G1_1', 'The Riverbank'), fresh());
  assert.deepEqual([a.mode, a.paused, a.found.act.act, a.found.index], ['active', false, 1, 0]);
  const p = decideMode(st('HideoutFelled', 'Felled Hideout'), paused);
  assert.deepEqual([p.mode, p.paused, p.found.zone.name], ['active', true, 'Keth']);
  const made = decideMode(st('G2_77', 'New Place'), fresh());
  assert.deepEqual([made.mode, made.found.index, made.found.zone.name], ['active', -1, 'New Place']);
});

test('taking in states marks guide zones visited, keeps the last one, and ends the campaign at the first map', () => {
  const p = fresh();
  recordState(p, st('G1_1', 'The Riverbank'));
  assert.deepEqual(p.visited, { G1_1: true });
  assert.deepEqual(p.last, { code: 'G1_1', name: 'The Riverbank' });
  recordState(p, st('G2_77', 'Made Up')); // a made-up zone is not visited
  recordState(p, st(null, null));
  recordState(p, st('X', 'Temple of Chaos')); // a zone without a code, by name
  assert.deepEqual(p.visited, { G1_1: true, 'name:Temple of Chaos': true });
  assert.deepEqual(p.last, { code: 'X', name: 'Temple of Chaos' });
  assert.equal(p.campaignDone, false);
  recordState(p, st('HideoutA', null));
  assert.equal(p.campaignDone, false);
  recordState(p, st('MAPCrypt', 'Crypt'));
  assert.equal(p.campaignDone, true);
  // From then on a hideout is just off.
  assert.deepEqual(decideMode(st('HideoutA', null), p), { mode: 'off', reason: 'other' });
});

test('progress records: per character, merged over the defaults, unreadable ones give the defaults', () => {
  assert.equal(progressKey('Ana'), 'progress:Ana');
  assert.equal(progressKey(null), 'progress:_');
  assert.equal(progressKey(''), 'progress:_');
  const s = memoryStorage({
    'progress:Ana': '{"visited":{"G1_1":true},"campaignDone":true}',
    'progress:Bad': '{"done":',
    'progress:Odd': '{"done":[1],"visited":"x","last":5,"campaignDone":"yes"}',
    'progress:List': '[1,2]',
  });
  assert.deepEqual(loadProgress(s, 'Ana'), { done: {}, visited: { G1_1: true }, last: null, campaignDone: true });
  for (const name of ['Bad', 'Odd', 'List', 'Nobody', null]) assert.deepEqual(loadProgress(s, name), fresh(), String(name));

  const ana = loadProgress(s, 'Ana');
  toggleStep(ana, guideActs[0].zones[0], 1);
  saveProgress(s, 'Ana', ana);
  const bob = loadProgress(s, 'Bob');
  toggleStep(bob, guideActs[0].zones[0], 0);
  saveProgress(s, 'Bob', bob);
  assert.deepEqual(loadProgress(s, 'Ana').done, { 'G1_1#1': true });
  assert.deepEqual(loadProgress(s, 'Bob').done, { 'G1_1#0': true });
  toggleStep(bob, guideActs[0].zones[0], 0);
  assert.deepEqual(bob.done, { 'G1_1#0': false });
  // A storage that refuses the write loses only that save.
  assert.equal(saveProgress({ setItem: () => { throw new Error('quota'); } }, 'Ana', ana), false);
});

test('level advice: a warning below zone level − 2 and above zone level + 6, nothing between', () => {
  const cases = [[3, 7, { kind: 'low', level: 3, zone: 7 }], [4, 7, { kind: 'low', level: 4, zone: 7 }], [5, 7, null], [13, 7, null],
    [14, 7, { kind: 'over', n: 7 }], [null, 7, null], [undefined, 7, null], [10, null, null]];
  for (const [c, z, want] of cases) assert.deepEqual(levelAdvice(c, z), want, `${c} in ${z}`);
  const zone = { name: 'x', steps: [] };
  assert.equal(zoneLevel({ ...zone, level: 12 }, { zone_level: 30 }), 12);
  assert.equal(zoneLevel(zone, { zone_level: 30 }), 30);
  assert.equal(zoneLevel(zone, { zone_level: 0 }), null);
  assert.equal(zoneLevel(zone, {}), null);
});

test('act bar, next zones and remaining rewards', () => {
  const act1 = guideActs[0];
  const visited = { G1_1: true };
  assert.deepEqual(actProgress(act1, visited), { done: 1, total: 15, percent: 7 });
  assert.deepEqual(actProgress(act1, { G1_town: true, Conquerors_Prison: true }), { done: 0, total: 15, percent: 0 });
  const names = (zs) => zs.map((z) => z.name);
  assert.deepEqual(names(nextZones(act1, act1.zones[0], visited)), ['Clearfell', 'Mud Burrow', 'The Grelwood']);
  assert.deepEqual(names(nextZones(act1, act1.zones[0], { G1_2: true, G1_4: true })), ['Mud Burrow', 'The Red Vale', 'The Grim Tangle']);
  // From the town (not a main zone): the first unvisited main zones of the act.
  assert.deepEqual(names(nextZones(act1, act1.zones[1], visited)), ['Clearfell', 'Mud Burrow', 'The Grelwood']);
  const ogham = act1.zones.find((z) => z.code === 'G1_15');
  assert.deepEqual(names(nextZones(act1, ogham, {})), []);
  const made = { code: 'G1_99', name: 'x', steps: [] };
  assert.deepEqual(names(nextZones(act1, made, {})), ['The Riverbank', 'Clearfell', 'Mud Burrow']);

  const left = remainingRewards(act1, {});
  assert.equal(left.length, 7);
  assert.deepEqual(left[0].reward, ['+%10 Soğuk direnci', '+10% Cold Resistance']);
  assert.equal(left[0].zone.code, 'G1_2');
  assert.equal(remainingRewards(act1, { 'G1_2#0': true }).length, 6);
  const all = {};
  act1.zones.forEach((z) => z.steps.forEach((s, i) => { all[`${z.code}#${i}`] = true; }));
  assert.deepEqual(remainingRewards(act1, all), []);
});

test('the character label', () => {
  assert.equal(charLabel(null), '');
  assert.equal(charLabel({ char_name: 'Ana', char_level: 12 }), 'Ana · Lv 12');
  assert.equal(charLabel({ char_name: 'Ana' }), 'Ana · Lv ?');
  assert.equal(charLabel({ char_level: 3 }), '');
});
