import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';

// The build's service address (the native "service_url" answer) applies when
// no address is stored, and only when it is https or loopback http.
const seen = [];
const server = http.createServer((req, res) => {
  seen.push(req.url);
  res.writeHead(200, { 'content-type': 'application/json' });
  res.end('{"ok":true}');
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
after(() => server.close());
const loopback = `http://127.0.0.1:${server.address().port}`;

const store = new Map();
globalThis.localStorage = {
  getItem: (k) => (store.has(k) ? store.get(k) : null),
  setItem: (k, v) => store.set(k, String(v)),
  removeItem: (k) => store.delete(k),
};
let answer = null;
globalThis.__morviBridge = {
  invoke: async () => null,
  windowOp: async (op) => {
    if (op === 'service_url') return answer;
    if (op === 'token_get') return { token: null, persistent: true };
    return null;
  },
  listen: () => {},
  emit: () => {},
};

test('requests go to the address the build names', async () => {
  answer = `${loopback}/`;
  const m = await import('../../frontend/assets/main/api.js?build');
  assert.deepEqual(await m.api.health(), { ok: true });
  assert.deepEqual(seen, ['/v1/health']);
  assert.equal(m.apiConfig.url, loopback);
  store.set('apiUrl', 'https://stored.example');
  assert.equal(m.apiConfig.url, 'https://stored.example', 'a stored address still comes first');
  store.delete('apiUrl');
});

test('a build address that is neither https nor loopback is not used', async () => {
  for (const [i, bad] of ['http://example.org', 'ftp://127.0.0.1', 'https://u:p@x.example', 42].entries()) {
    answer = bad;
    const m = await import(`../../frontend/assets/main/api.js?bad${i}`);
    await m.loadServiceUrl();
    assert.equal(m.apiConfig.url, m.DEFAULT_API_URL, String(bad));
  }
});
