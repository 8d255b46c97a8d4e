import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  LEVELS, STYLES, pickLevel, pickStyle, styleLabel, generatedName, checkedName, listedFile, installReady,
  sizeText, installError, repositoryLink, releaseLine, REPOSITORY_PAGE,
} from '../../frontend/assets/main/lootfilter-model.js';
import { translate } from '../../frontend/assets/i18n.js';

test('generated names and style labels', () => {
  const cases = [
    ['1-REGULAR', '', 'Halvane - Regular'],
    ['2-SEMI-STRICT', 'DARKMODE', 'Halvane - Semi-Strict (Darkmode)'],
    ['6-UBER-PLUS-STRICT', 'CUSTOMSOUNDS', 'Halvane - Uber-Plus-Strict (Customsounds)'],
    ['0-SOFT', 'ZEN', 'Halvane - Soft (Zen)'],
  ];
  for (const [level, style, name] of cases) assert.equal(generatedName(level, style), name);
  assert.equal(styleLabel('SUNPRISM'), 'Sunprism');
  // Every generated name passes the page's own check.
  for (const l of LEVELS) for (const s of STYLES) assert.ok(checkedName(generatedName(l.value, s)), `${l.value} ${s}`);
});

test('choices: the select, then the stored preference, then the default', () => {
  assert.equal(pickLevel('', null), '1-REGULAR');
  assert.equal(pickLevel('', '4-VERY-STRICT'), '4-VERY-STRICT');
  assert.equal(pickLevel('0-SOFT', '4-VERY-STRICT'), '0-SOFT');
  assert.equal(pickLevel('', 'bogus'), '1-REGULAR');
  assert.equal(pickStyle('', null), '');
  assert.equal(pickStyle('', 'AURA'), 'AURA');
  assert.equal(pickStyle('VAAL', 'AURA'), 'VAAL');
  assert.equal(pickStyle('', 'aura'), '');
  // Every choice has a label in both languages.
  for (const l of LEVELS) assert.ok(translate(l.key), l.key);
});

test("the page's name check", () => {
  const cases = [
    ['  Halvane - Regular  ', 'Halvane - Regular'],
    ['x'.repeat(80), 'x'.repeat(80)],
    ['x'.repeat(81), null],
    ['.hidden', null],
    ['  .hidden', null],
    ['', null],
    ['   ', null],
    ['Çok Sıkı (v2.1)_ok', 'Çok Sıkı (v2.1)_ok'],
    ['フィルター ١٢٣', 'フィルター ١٢٣'],
    ['a/b', null],
    ['a:b', null],
    ['<img src=x>', null],
  ];
  for (const [input, want] of cases) assert.equal(checkedName(input), want, input);
});

test('same name in the listing, case aside; the install button needs a release and the folder', () => {
  const listing = { dir: '/d', exists: true, files: [{ name: 'Halvane - Regular', size: 1, modified: 0, ours: true }] };
  assert.ok(listedFile(listing, 'halvane - regular'));
  assert.equal(listedFile(listing, 'Halvane - Soft'), null);
  assert.equal(listedFile(null, 'x'), null);
  const release = { tag: 'v1', published: '', url: '' };
  assert.equal(installReady(release, listing), true);
  assert.equal(installReady(null, listing), false);
  assert.equal(installReady(release, { ...listing, exists: false }), false);
  assert.equal(installReady(release, null), false);
});

test('sizes, release line, error texts and the link', () => {
  assert.equal(sizeText(1536), '2 KB');
  assert.equal(sizeText(511), '0 KB');
  assert.equal(sizeText(512), '1 KB');
  assert.equal(releaseLine({ tag: 'v1.4', published: '' }), 'v1.4');
  assert.equal(releaseLine({ tag: 'v1.4', published: 'not a date' }), 'v1.4');
  assert.match(releaseLine({ tag: 'v1.4', published: '2026-03-01T10:00:00Z' }), /^v1\.4 · .*2026/);
  assert.deepEqual(installError('exists'), { key: 'lfExists' });
  assert.deepEqual(installError('no_dir'), { key: 'lfNoDir' });
  assert.deepEqual(installError('bad_name'), { key: 'lfBadName' });
  assert.deepEqual(installError('not_tarnwick'), { key: 'lfNotTarnwick' });
  assert.deepEqual(installError('custom_too_large'), { key: 'lfFailed', values: { e: 'custom_too_large' } });
  assert.deepEqual(installError('toString'), { key: 'lfFailed', values: { e: 'toString' } });
  assert.equal(repositoryLink(null), REPOSITORY_PAGE);
  assert.equal(repositoryLink({ tag: 'v1', url: '' }), REPOSITORY_PAGE);
  assert.equal(repositoryLink({ tag: 'v1', url: 'https://github.com/x/releases/v1' }), 'https://github.com/x/releases/v1');
});
