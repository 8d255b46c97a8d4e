import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';

// The client runs in node against a loopback stand-in for the service.
class MemoryStorage {
  constructor() { this.m = new Map(); }
  getItem(k) { return this.m.has(k) ? this.m.get(k) : null; }
  setItem(k, v) { this.m.set(k, String(v)); }
  removeItem(k) { this.m.delete(k); }
}

const seen = [];
let reply = () => ({ status: 200, body: '{}' });
let server;
let base;

const native = { token: null, persistent: true, calls: [], commands: {} };
globalThis.__morviBridge = {
  invoke: async (name, args) => {
    native.calls.push({ name, args });
    const h = native.commands[name];
    if (!h) throw `command ${name} not found`;
    return h(args);
  },
  windowOp: async (op, args) => {
    native.calls.push({ op, args });
    if (op === 'token_get') return { token: native.token, persistent: native.persistent };
    if (op === 'token_set') {
      native.token = args.token;
      return { persistent: native.persistent };
    }
    throw `window.${op} not allowed`;
  },
  listen: () => {},
  emit: () => {},
};

let m;
before(async () => {
  server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (c) => { body += c; });
    req.on('end', () => {
      const rec = { method: req.method, url: req.url, headers: req.headers, body };
      seen.push(rec);
      const r = reply(rec);
      if (r.handle) {
        r.handle(res);
        return;
      }
      res.writeHead(r.status, { 'content-type': 'application/json', ...(r.headers || {}) });
      res.end(r.body);
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  base = `http://127.0.0.1:${server.address().port}`;
  globalThis.localStorage = new MemoryStorage();
  localStorage.setItem('lang', 'en');
  localStorage.setItem('apiUrl', `${base}/`);
  localStorage.setItem('apiToken', 'old-token');
  m = await import('../../frontend/assets/main/api.js');
});
after(() => server.close());

const last = () => seen[seen.length - 1];

test('a token left in local storage moves to the native store and goes with each request', async () => {
  await m.api.me();
  assert.equal(native.token, 'old-token');
  assert.equal(localStorage.getItem('apiToken'), null);
  assert.equal(last().headers.authorization, 'Bearer old-token');
  assert.equal(last().url, '/v1/me');
});

test('register keeps the new token in the native store and returns the user', async () => {
  reply = () => ({ status: 200, body: JSON.stringify({ token: 'fresh', user: { id: 7, displayName: 'Ana' } }) });
  const user = await m.api.register('Ana');
  assert.deepEqual(user, { id: 7, displayName: 'Ana' });
  assert.deepEqual(JSON.parse(last().body), { displayName: 'Ana' });
  assert.equal(native.token, 'fresh');
  assert.equal(localStorage.getItem('apiToken'), null);
  reply = () => ({ status: 200, body: '{}' });
  await m.api.myListings();
  assert.equal(last().headers.authorization, 'Bearer fresh');
});

test('queries leave out empty values and use form encoding', async () => {
  const cases = [
    [() => m.api.listings({ kind: null, category: '', online: true, q: 'boss carry', pageSize: 50 }),
      '/v1/listings?online=true&q=boss+carry&pageSize=50'],
    [() => m.api.currencyRates(''), '/v1/currency/rates'],
    [() => m.api.requests('incoming'), '/v1/requests?role=incoming'],
    [() => m.api.guide('a b/c', 'en'), '/v1/guides/a%20b%2Fc?lang=en'],
    [() => m.api.patchNote(12, 'tr'), '/v1/patch-notes/12?lang=tr'],
  ];
  for (const [call, url] of cases) {
    await call();
    assert.equal(last().url, url);
    assert.equal(last().method, 'GET');
  }
});

test('bodies carry only the fields given; actions without a body send no content type', async () => {
  const cases = [
    [() => m.api.requestService(5), 'POST', '/v1/listings/5/requests', '{}'],
    [() => m.api.vouch(9, { positive: true }), 'POST', '/v1/requests/9/vouch', '{"positive":true}'],
    [() => m.api.heartbeat(false, 'Standard'), 'POST', '/v1/heartbeat', '{"inGame":false,"league":"Standard"}'],
    [() => m.api.updateMe({ league: 'Dawn' }), 'PATCH', '/v1/me', '{"league":"Dawn"}'],
    [() => m.api.bumpListing(3), 'POST', '/v1/listings/3/bump', ''],
    [() => m.api.acceptRequest(4), 'POST', '/v1/requests/4/accept', ''],
    [() => m.api.deleteListing(3), 'DELETE', '/v1/listings/3', ''],
  ];
  for (const [call, method, url, body] of cases) {
    await call();
    assert.deepEqual([last().method, last().url, last().body], [method, url, body]);
    assert.equal(last().headers['content-type'], body ? 'application/json' : undefined, url);
  }
});

test('refusals become ApiError with the service code, and errorText turns them into texts', async () => {
  const cases = [
    [{ status: 404, body: '<html>nope' }, 404, 'unknown', 'Error: unknown'],
    [{ status: 409, body: '{"error":"name_taken"}' }, 409, 'name_taken', 'That name is taken.'],
    [{ status: 400, body: '{"error":"brand_new_code"}' }, 400, 'brand_new_code', 'Error: brand_new_code'],
    [{ status: 401, body: '' }, 401, 'unknown', 'Error: unknown'],
  ];
  for (const [r, status, code, shown] of cases) {
    reply = () => r;
    const err = await m.api.me().then(() => null, (e) => e);
    assert.ok(err instanceof m.ApiError, JSON.stringify(r));
    assert.deepEqual([err.status, err.code, err.message], [status, code, `${status} ${code}`]);
    assert.equal(m.errorText(err), shown);
  }
  reply = () => ({ status: 200, body: 'not json' });
  assert.deepEqual(await m.api.me(), {});
  assert.equal(m.errorText(new TypeError('Failed to fetch')), "Couldn't reach the server.");
});

test('the service address must be https, or plain http only on loopback', () => {
  const cases = [
    ['https://halvane.app', true],
    ['http://127.0.0.1:8080', true],
    ['http://127.9.3.1', true],
    ['http://localhost:3000', true],
    ['http://[::1]:5000', true],
    ['http://example.org', false],
    ['http://127.0.0.1.example.org', false],
    ['http://10.0.0.1', false],
    ['ftp://halvane.app', false],
    ['https://user:pw@halvane.app', false],
    ['not a url', false],
  ];
  for (const [url, ok] of cases) assert.equal(m.isServiceUrl(url), ok, url);

  const saved = localStorage.getItem('apiUrl');
  try {
    localStorage.setItem('apiUrl', 'http://example.org');
    assert.equal(m.apiConfig.url, m.DEFAULT_API_URL, 'an insecure stored address is not used');
    localStorage.setItem('apiUrl', '');
    assert.equal(m.apiConfig.url, m.DEFAULT_API_URL);
    assert.throws(() => { m.apiConfig.url = 'http://example.org/'; });
    m.apiConfig.url = 'https://svc.example.org///';
    assert.equal(localStorage.getItem('apiUrl'), 'https://svc.example.org');
    localStorage.setItem('apiUrl', `https://API.${m.FORMER_API_HOST.toUpperCase()}/x`);
    m.dropFormerServiceUrl();
    assert.equal(localStorage.getItem('apiUrl'), null);
    localStorage.setItem('apiUrl', 'https://other.example.org');
    m.dropFormerServiceUrl();
    assert.equal(localStorage.getItem('apiUrl'), 'https://other.example.org');
  } finally {
    localStorage.setItem('apiUrl', saved);
  }
});

test('loadRates asks the service first and the native snapshot when it has no Exalted rate', async () => {
  localStorage.setItem('league', 'Dawn');
  const snap = { league: 'Dawn', hour: 3600, exalted: 150, chaos: 20 };
  native.commands.currency_rates = () => snap;
  const cases = [
    [{ status: 200, body: '{"league":"Dawn","hour":7200,"exalted":312.5,"chaos":null}' }, 312.5, false],
    [{ status: 200, body: '{"league":"Dawn","hour":7200,"exalted":0}' }, 150, true],
    [{ status: 200, body: '{"league":"Dawn"}' }, 150, true],
    [{ status: 503, body: '{"error":"server_error"}' }, 150, true],
  ];
  for (const [r, exalted, fellBack] of cases) {
    reply = () => r;
    native.calls.length = 0;
    const got = await m.loadRates();
    assert.equal(last().url, '/v1/currency/rates?league=Dawn');
    assert.equal(got.exalted, exalted);
    assert.equal(native.calls.some((c) => c.name === 'currency_rates' && c.args.league === 'Dawn'), fellBack);
  }
  native.commands.currency_rates = () => { throw 'network:down'; };
  await assert.rejects(m.loadRates(), (e) => e === 'network:down');
});

test('without a secret store the sign-in is marked as lasting for this session only', async () => {
  native.persistent = false;
  assert.equal(await m.setToken('session-only'), false);
  assert.equal(m.apiConfig.tokenPersistent, false);
  await m.setToken(null);
  assert.equal(native.token, null);
  reply = () => ({ status: 200, body: '{}' });
  await m.api.health();
  assert.equal(last().headers.authorization, undefined);
  native.persistent = true;
});

test('a stored token is not lost when the native store refuses it, and yields to one already there', async () => {
  // Fresh module instances start from an unread token.
  const setFails = globalThis.__morviBridge.windowOp;
  globalThis.__morviBridge.windowOp = async (op, args) => {
    if (op === 'token_set') throw 'secret store locked';
    return setFails(op, args);
  };
  native.token = null;
  localStorage.setItem('apiToken', 'only-copy');
  try {
    const a = await import('../../frontend/assets/main/api.js?refused');
    reply = () => ({ status: 200, body: '{}' });
    await a.api.me();
    assert.equal(last().headers.authorization, 'Bearer only-copy', 'used for this session');
    assert.equal(localStorage.getItem('apiToken'), 'only-copy', 'kept until the native store takes it');
  } finally {
    globalThis.__morviBridge.windowOp = setFails;
  }

  native.token = 'native';
  const b = await import('../../frontend/assets/main/api.js?present');
  await b.api.me();
  assert.equal(last().headers.authorization, 'Bearer native');
  assert.equal(localStorage.getItem('apiToken'), null);
  assert.equal(native.token, 'native');
});

test('a redirect is refused: the token never goes to another origin, nor over plain http', async () => {
  const stolen = [];
  const other = http.createServer((req, res) => {
    stolen.push({ url: req.url, auth: req.headers.authorization });
    res.writeHead(200, { 'content-type': 'application/json' }).end('{"id":1}');
  });
  await new Promise((r) => other.listen(0, '127.0.0.1', r));
  const elsewhere = `http://127.0.0.1:${other.address().port}`;
  try {
    for (const [status, location] of [[302, `${elsewhere}/steal`], [307, `${elsewhere.replace('127.0.0.1', 'localhost')}/steal`],
      [301, '/v1/me-again']]) {
      reply = () => ({ status, body: '', headers: { location } });
      const err = await m.api.me().then(() => null, (e) => e);
      assert.ok(err, `${status} ${location} fails`);
      assert.equal(m.errorText(err), "Couldn't reach the server.");
    }
    assert.deepEqual(stolen, []);
    assert.equal(seen.filter((r) => r.url === '/v1/me-again').length, 0);
  } finally {
    other.close();
    reply = () => ({ status: 200, body: '{}' });
  }
});

test('a stalled, dripping or endless answer fails in bounded time and size', async () => {
  const saved = { ...m.requestLimits };
  m.requestLimits.timeoutMs = 400;
  m.requestLimits.maxBytes = 256 * 1024;
  const open = [];
  const cases = {
    // Headers never come.
    stalled: (res) => open.push(res),
    // One byte of an endless JSON text every 50 ms.
    dripping: (res) => {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.write('[');
      const t = setInterval(() => res.write('1,'), 50);
      res.on('close', () => clearInterval(t));
      open.push(res);
    },
    // As fast as the socket takes it, without end.
    endless: (res) => {
      res.writeHead(200, { 'content-type': 'application/json' });
      const chunk = '[' + '0,'.repeat(32 * 1024);
      const pump = () => { while (!res.destroyed && res.write(chunk)); };
      res.on('drain', pump);
      pump();
      open.push(res);
    },
    declared: (res) => {
      res.writeHead(200, { 'content-type': 'application/json', 'content-length': String(1024 * 1024 * 1024) });
      res.write('[');
      open.push(res);
    },
  };
  try {
    for (const [name, handle] of Object.entries(cases)) {
      reply = () => ({ handle });
      const started = Date.now();
      const err = await m.api.currency('Dawn').then(() => null, (e) => e);
      assert.ok(err, `${name} fails`);
      assert.ok(Date.now() - started < 3000, `${name} took ${Date.now() - started} ms`);
      assert.equal(m.errorText(err), "Couldn't reach the server.", name);
    }
  } finally {
    Object.assign(m.requestLimits, saved);
    for (const res of open) res.destroy();
    reply = () => ({ status: 200, body: '{}' });
  }
});
