import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { ERRORS } from '../../frontend/assets/errors.js';

const root = new URL('../../', import.meta.url).pathname;

// A code renamed on the native side only would fall through to the pages'
// "failed" text: every code the pages answer in their own words is one the
// native side declares, and every name a page uses is in the pages' list.
test('the pages know only error codes the native side declares, and use only those', () => {
  const native = [...readFileSync(join(root, 'src/core/errors.h'), 'utf8').matchAll(/char \w+\[\] = "([a-z_]+)";/g)]
    .map((m) => m[1]);
  assert.ok(native.length > 30);
  assert.equal(new Set(native).size, native.length, 'each code declared once');
  assert.deepEqual(Object.values(ERRORS).filter((code) => !native.includes(code)), []);

  const used = new Set();
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.name.endsWith('.js')) {
        for (const m of readFileSync(path, 'utf8').matchAll(/ERRORS\.(\w+)/g)) used.add(m[1]);
      }
    }
  };
  walk(join(root, 'frontend/assets'));
  assert.deepEqual([...used].filter((k) => !(k in ERRORS)), []);
});
