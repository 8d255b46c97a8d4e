import { test } from 'node:test';
import assert from 'node:assert/strict';
import { guideImageUrl, readCopy, writeCopy, listKey, guideKey, formatGuideDate } from '../../frontend/assets/main/guides-model.js';

test('covers load from the service\'s uploads or an https address only', () => {
  const base = 'https://svc.example';
  const cases = [
    ['/uploads/a.png', 'https://svc.example/uploads/a.png'],
    ['https://cdn.example/c.webp', 'https://cdn.example/c.webp'],
    ['HTTPS://cdn.example/c.webp', null],
    ['http://cdn.example/c.webp', null],
    ['//cdn.example/c.webp', null],
    ['javascript:alert(1)', null],
    ['', null],
    [undefined, null],
    [42, null],
  ];
  for (const [cover, want] of cases) assert.equal(guideImageUrl(cover, base), want, String(cover));
});

test('stored copies: keys per language, unreadable ones count as none, a full storage is ignored', () => {
  assert.equal(listKey('tr', 'build'), 'guides:tr:build');
  assert.equal(guideKey('en', 'a b'), 'guide:en:a b');
  const m = new Map([['bad', '{x'], ['ok', '[1]']]);
  const storage = { getItem: (k) => (m.has(k) ? m.get(k) : null), setItem: () => { throw new Error('QuotaExceededError'); } };
  assert.equal(readCopy('bad', storage), null);
  assert.equal(readCopy('none', storage), null);
  assert.deepEqual(readCopy('ok', storage), [1]);
  assert.doesNotThrow(() => writeCopy('ok', [2], storage));
  assert.equal(formatGuideDate(''), '');
  assert.equal(formatGuideDate('not a date'), '');
  assert.match(formatGuideDate('2026-12-18T12:00:00Z'), /2026/);
});
