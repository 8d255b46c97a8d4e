import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ERRORS } from '../../frontend/assets/errors.js';
import { nativeNames, keysUsedInPages } from './declared.mjs';

// A code renamed on the native side only would fall through to the pages'
// "failed" text: every code the pages answer in their own words is one the
// native side declares, and every name a page uses is in the pages' list.
test('the pages know only error codes the native side declares, and use only those', () => {
  const native = nativeNames('src/core/errors.h', '[a-z_]+');
  assert.ok(native.length > 30);
  assert.equal(new Set(native).size, native.length, 'each code declared once');
  assert.deepEqual(Object.values(ERRORS).filter((code) => !native.includes(code)), []);
  assert.deepEqual([...keysUsedInPages('ERRORS')].filter((k) => !(k in ERRORS)), []);
});
