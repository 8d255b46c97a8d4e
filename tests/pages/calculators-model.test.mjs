import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  formatOneDecimal, sumRangeAverages, weaponDps, parseWeaponText, resistanceRow, convert, parseCalcState, usableAps,
} from '../../frontend/assets/main/calculators-model.js';

test('one-decimal display rounds halves up and groups digits by locale', () => {
  const cases = [
    [12, 'en-US', '12'], [12.25, 'en-US', '12.3'], [12.24, 'en-US', '12.2'], [1234.5, 'en-US', '1,234.5'],
    [1234.5, 'tr-TR', '1.234,5'], [0.0033, 'en-US', '0'], [-0.01, 'en-US', '0'], [80.4, 'en-US', '80.4'],
    [1e6, 'en-US', '1,000,000'],
  ];
  for (const [v, locale, want] of cases) assert.equal(formatOneDecimal(v, locale), want, `${v} ${locale}`);
});

test('damage ranges: midpoints summed, decimal commas, en dashes and spaces', () => {
  const cases = [
    ['45-89', 67],
    ['10-20, 5-50', 42.5],
    ['10-20,5-50', 15.25], // the comma between digits is a decimal separator: 10 to 20.5
    ['12 – 20', 16],
    ['12.5-20', 16.25],
    ['0-0', 0],
    ['adds 3-7 fire and 1 - 2', 6.5],
    ['', null], ['45', null], ['abc', null], ['-5', null],
  ];
  for (const [text, want] of cases) assert.equal(sumRangeAverages(text), want, text);
});

test('weapon damage per second', () => {
  const en = (f) => weaponDps({ phys: '', ele: '', chaos: '', aps: '', ...f }, 'en-US');
  assert.deepEqual(en({ phys: '45-89', aps: '1.20' }), { pdps: '80.4', edps: '—', cdps: '—', total: '80.4' });
  assert.deepEqual(en({ phys: '45-89', ele: '10-20, 5-50', aps: '1.2' }), { pdps: '80.4', edps: '51', cdps: '—', total: '131.4' });
  // A chaos range of 0-0 is a kind that is present: 0, not a dash.
  assert.deepEqual(en({ chaos: '0-0', aps: '1.5' }), { pdps: '—', edps: '—', cdps: '0', total: '0' });
  // The total is rounded once, not as the sum of the rounded parts.
  assert.equal(en({ phys: '1-1.08', ele: '1-1.08', aps: '1' }).total, '2.1');
  for (const aps of ['0', '20', 'fast', '', '-1', '1.2.3']) {
    assert.deepEqual(en({ phys: '45-89', ele: '1-2', chaos: '3-4', aps }), { pdps: '—', edps: '—', cdps: '—', total: '—' }, aps);
  }
  assert.deepEqual(en({ aps: '1.5' }).total, '—');
  for (const [text, want] of [['19.9', 19.9], ['1,5', 1.5], [' 2 ', 2], ['0.01', 0.01]]) assert.equal(usableAps(text), want, text);
});

test('item text fills the four damage fields', () => {
  const item = [
    'Item Class: Two Hand Maces', 'Rarity: Rare', 'Doom Pound', '--------',
    'Physical Damage: 45-89 (augmented)', 'Fire Damage: 10-20 (augmented)', 'Cold Damage: 5-50',
    'Lightning Damage: 1-30, 2-4', 'Critical Hit Chance: 5.00%', 'Attacks per Second: 1.20 (augmented)',
  ].join('\r\n');
  assert.deepEqual(parseWeaponText(item), { phys: '45-89', ele: '10-20, 5-50, 1-30, 2-4', chaos: '', aps: '1.20' });
  // A later physical or chaos line replaces the earlier one; elemental lines add up.
  assert.deepEqual(parseWeaponText('Physical Damage: 1-2\n  Physical Damage: 3-4  \nChaos Damage: 5-6\nChaos Damage: 7-8\nElemental Damage: 9-10, 11-12'),
    { phys: '3-4', ele: '9-10, 11-12', chaos: '7-8', aps: '' });
  // Only integer ranges written without spaces are taken from item text.
  assert.deepEqual(parseWeaponText('Physical Damage: 4 - 5, 6-7.5'), { phys: '6-7', ele: '', chaos: '', aps: '' });
  for (const none of ['', 'Rarity: Rare\nQuality: +20%', 'physical damage: 1-2', 'Attacks per Second: fast']) {
    assert.equal(parseWeaponText(none), null, none);
  }
});

test('resistances against their caps after the penalty', () => {
  const cases = [
    // [total, cap, penalty] → [effective cell, difference key, n, class]
    [['90', '75', '10'], ['75%', 'resOver', '5', 'good']],
    [['60', '75', '0'], ['60%', 'resMissing', '15', 'bad']],
    [['75', '75', '0'], ['75%', 'resCapped', null, 'good']],
    [['75', '0', ''], ['75%', 'resCapped', null, 'good']],
    [['80', '', 'x'], ['75%', 'resOver', '5', 'good']],
    [['70', '80', '-5'], ['75%', 'resMissing', '5', 'bad']],
    [['-30', '75', '0'], ['-30%', 'resMissing', '105', 'bad']],
    [['60.3', '75', '10.1'], ['50.2%', 'resMissing', '24.8', 'bad']],
    [['90', '78.5', '0'], ['78.5%', 'resOver', '11.5', 'good']],
  ];
  for (const [[total, cap, penalty], [out, key, n, cls]] of cases) {
    assert.deepEqual(resistanceRow({ total, cap, penalty }), { out, diff: { key, n, cls } }, `${total}/${cap}/${penalty}`);
  }
  for (const total of ['', '   ']) assert.deepEqual(resistanceRow({ total, cap: '75', penalty: '0' }), { out: '—', diff: null });
});

test('currency conversion through the Divine value of each orb', () => {
  const rates = { league: 'Std', hour: 0, exalted: 300, chaos: 600 };
  const shown = (amount, from, r) => convert(amount, from, r).map((c) => [c.id, c.value === null ? null : formatOneDecimal(c.value, 'en-US')]);
  assert.deepEqual(shown('1', 'divine', rates), [['exalted', '300'], ['chaos', '600']]);
  assert.deepEqual(shown('1', 'exalted', rates), [['divine', '0'], ['chaos', '2']]);
  assert.deepEqual(shown('2,5', 'chaos', rates), [['divine', '0'], ['exalted', '1.3']]);
  assert.deepEqual(shown('', 'divine', rates), [['exalted', '0'], ['chaos', '0']]);
  // Before any rates arrive even Divine to Exalted has no result.
  assert.deepEqual(shown('1', 'divine', null), [['exalted', null], ['chaos', null]]);
  assert.deepEqual(shown('1', 'divine', { exalted: 300, chaos: null }), [['exalted', '300'], ['chaos', null]]);
  assert.deepEqual(shown('1', 'exalted', { exalted: 0, chaos: 600 }), [['divine', null], ['chaos', null]]);
});

test('a stored calculator state that is not an object counts as empty', () => {
  for (const v of [null, [], 'x', 5, true]) assert.deepEqual(parseCalcState(v), {});
  assert.deepEqual(parseCalcState({ 'cd-phys': '1-2' }), { 'cd-phys': '1-2' });
});
