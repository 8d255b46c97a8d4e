import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { EVENTS } from '../../frontend/assets/events.js';

const root = new URL('../../', import.meta.url).pathname;

// A name renamed on one side only is an event nobody hears: the pages'
// catalogue and the native one hold the same names, and every name a page
// uses is in the catalogue (a misspelt key would listen for `undefined`).
test('the pages and the native side name the same events, and pages use only those', () => {
  const native = [...readFileSync(join(root, 'src/core/events.h'), 'utf8').matchAll(/char \w+\[\] = "([a-z-]+)";/g)]
    .map((m) => m[1]);
  assert.deepEqual(Object.values(EVENTS).sort(), native.sort());

  const used = new Set();
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.name.endsWith('.js')) {
        for (const m of readFileSync(path, 'utf8').matchAll(/EVENTS\.(\w+)/g)) used.add(m[1]);
      }
    }
  };
  walk(join(root, 'frontend/assets'));
  assert.ok(used.size > 10);
  assert.deepEqual([...used].filter((k) => !(k in EVENTS)), []);
});
