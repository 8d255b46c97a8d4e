import { test } from 'node:test';
import assert from 'node:assert/strict';
import { escapeHtml } from '../../frontend/assets/html.js';
import { formatRate, readStoredJson } from '../../frontend/assets/main/util.js';
import { portraitPath } from '../../frontend/assets/main/home.js';

test('escapeHtml covers every character that opens markup or ends an attribute', () => {
  assert.equal(escapeHtml(`<a href="x" title='y'>&amp;</a>`),
    '&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;');
  assert.equal(escapeHtml('plain text · ü'), 'plain text · ü');
  assert.equal(escapeHtml(null), '');
  assert.equal(escapeHtml(42), '42');
});

test('formatRate rounds from 100 up and keeps one decimal below', () => {
  const cases = [[12.34, '12.3'], [5.0, '5'], [99.96, '100'], [152.6, '153'], [0.5, '0.5'], [100, '100'], [99.94, '99.9']];
  for (const [v, text] of cases) assert.equal(formatRate(v), text, String(v));
});

test('readStoredJson falls back on a missing, empty or unreadable value', () => {
  const store = new Map([['ok', '["tools"]'], ['empty', ''], ['bad', '[tools'], ['str', '"C:/x"']]);
  const storage = { getItem: (k) => (store.has(k) ? store.get(k) : null) };
  assert.deepEqual(readStoredJson('ok', [], storage), ['tools']);
  assert.equal(readStoredJson('str', '', storage), 'C:/x');
  for (const k of ['missing', 'empty', 'bad']) assert.deepEqual(readStoredJson(k, 'dflt', storage), 'dflt', k);
  assert.equal(readStoredJson('x', 'dflt', { getItem: () => { throw new Error('denied'); } }), 'dflt');
});

test('portraitPath turns a class name into a known portrait key', () => {
  const cases = [
    ['Blood Mage', '/portraits/blood-mage.svg'],
    ['  Acolyte   of Chayula ', '/portraits/acolyte-of-chayula.svg'],
    ['Witchhunter', '/portraits/witchhunter.svg'],
    [' Witch  hunter', null],
    ['Unknown', null],
    [null, null],
  ];
  for (const [cls, path] of cases) assert.equal(portraitPath(cls), path, String(cls));
});
