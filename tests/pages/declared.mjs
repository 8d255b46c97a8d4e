// The names a catalogue declares on the native side and the ones the pages
// use, for the tests that hold the two sides together.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

const root = new URL('../../', import.meta.url).pathname;

// Every `char name[] = "value";` of a header under src/, as written there.
export function nativeNames(header, valuePattern) {
  const re = new RegExp(`char \\w+\\[\\] = "(${valuePattern})";`, 'g');
  return [...readFileSync(join(root, header), 'utf8').matchAll(re)].map((m) => m[1]);
}

// The keys a page script reads off `catalogue` (as `catalogue.key`).
export function keysUsedInPages(catalogue) {
  const used = new Set();
  const re = new RegExp(`${catalogue}\\.(\\w+)`, 'g');
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.name.endsWith('.js')) for (const m of readFileSync(path, 'utf8').matchAll(re)) used.add(m[1]);
    }
  };
  walk(join(root, 'frontend/assets'));
  return used;
}
