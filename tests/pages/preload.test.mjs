import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// The main window names every module its script imports, at any depth, as
// a module preload, so the engine fetches them all at once instead of one
// level of imports after another. A module added to or dropped from the
// graph must be added to or dropped from the list too.
const frontend = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../frontend');
const importRe = /^\s*(?:import|export)\s+(?:[^'"]*?\s+from\s+)?['"]([^'"]+)['"]/gm;

function staticImports(entry) {
  const seen = new Set();
  const walk = (url) => {
    if (seen.has(url)) return;
    seen.add(url);
    const source = fs.readFileSync(path.join(frontend, url), 'utf8');
    for (const m of source.matchAll(importRe)) walk(path.posix.join(path.posix.dirname(url), m[1]));
  };
  walk(entry);
  seen.delete(entry);
  return seen;
}

test('index.html preloads exactly the modules that main.js imports', () => {
  const html = fs.readFileSync(path.join(frontend, 'index.html'), 'utf8');
  const entry = html.match(/<script type="module"[^>]* src="([^"]+)"/)[1];
  const preloads = [...html.matchAll(/<link rel="modulepreload" crossorigin href="([^"]+)">/g)].map((m) => m[1]);
  assert.equal(new Set(preloads).size, preloads.length, 'a module is preloaded twice');
  assert.deepEqual([...preloads].sort(), [...staticImports(entry)].sort());
  // Every preload fetches as the module script does, or the engine would
  // fetch each module twice.
  assert.equal([...html.matchAll(/<link rel="modulepreload"/g)].length, preloads.length);
  assert.match(html, /<script type="module" crossorigin src=/);
});
