import { test } from 'node:test';
import assert from 'node:assert/strict';
import { EVENTS } from '../../frontend/assets/events.js';
import { nativeNames, keysUsedInPages } from './declared.mjs';

// A name renamed on one side only is an event nobody hears: the pages'
// catalogue and the native one hold the same names, and every name a page
// uses is in the catalogue (a misspelt key would listen for `undefined`).
test('the pages and the native side name the same events, and pages use only those', () => {
  assert.deepEqual(Object.values(EVENTS).sort(), nativeNames('src/core/events.h', '[a-z-]+').sort());
  const used = keysUsedInPages('EVENTS');
  assert.ok(used.size > 10);
  assert.deepEqual([...used].filter((k) => !(k in EVENTS)), []);
});
