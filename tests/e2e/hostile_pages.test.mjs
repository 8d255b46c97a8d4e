// Pages as a hostile script would use them: the bridge straight through the
// web channel with values no page of the program sends, local files and
// other hosts; and the web service as the attacker.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import path from 'node:path';
import { startProgram, sleep } from './harness.mjs';
import { MOCK_PORT } from './mock_trade.mjs';
import { startServiceStandin } from '../pages/service-standin.mjs';

const PAGES = ['index.html', 'overlay.html', 'price.html', 'trade.html', 'toast.html'];

// A second channel object on the page's transport, answering replies by id.
const RAW = `(async () => {
  if (!window.__raw) {
    const ch = await new Promise((r) => new QWebChannel(qt.webChannelTransport, r));
    const b = ch.objects.bridge;
    const replies = new Map();
    b.reply.connect((id, ok, json) => replies.set(id, { ok, json }));
    let next = 1;
    const wait = async (id) => {
      for (let i = 0; i < 200 && !replies.has(id); i++) await new Promise((r) => setTimeout(r, 25));
      return replies.get(id) || null;
    };
    window.__raw = {
      invoke: (name, json) => { const id = 'h' + next++; b.invoke(id, name, json); return wait(id); },
      emit: (name, json) => b.emitEvent(name, json),
    };
  }
  return true;
})()`;

const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5ErkJggg==', 'base64');

const deep = (n) => `'[' .repeat(${n}) + ']'.repeat(${n})`;
const deepObject = (n) => `'{"a":'.repeat(${n}) + '1' + '}'.repeat(${n})`;

test('deep, huge and odd values from any window are refused and the program stays up', async () => {
  const app = await startProgram();
  try {
    for (const page of PAGES) await app.waitForPage(page);
    for (const page of PAGES) {
      await app.evaluate(page, RAW);
      const r = await app.evaluate(page, `(async () => {
        const out = {};
        out.args = await __raw.invoke('get_state', ${deep(100000)});
        out.object = await __raw.invoke('get_state', '{"x":' + ${deepObject(100000)} + '}');
        out.op = await __raw.invoke('set_size', ${deep(1000)});
        __raw.emit('lang-changed', ${deep(100000)});
        out.name = await __raw.invoke('x'.repeat(1000000), '{}');
        out.opName = await __raw.invoke('y'.repeat(1000000), '{}');
        out.notJson = await __raw.invoke('get_state', '{"a":');
        // Straight into the transport: the channel's own message, nested.
        qt.webChannelTransport.send('{"type":6,"object":"bridge","method":"invoke","args":' + ${deep(100000)} + ',"id":99}');
        qt.webChannelTransport.send('{"type":6,"object":"bridge","method":"emitEvent","args":["lang-changed",' +
          JSON.stringify(${deep(100000)}) + '],"id":98}');
        return out;
      })()`, 60000);
      for (const key of ['args', 'object', 'op']) {
        assert.equal(r[key].ok, false, `${page} ${key}`);
        assert.match(JSON.parse(r[key].json), /nested deeper than 128 levels/, `${page} ${key}`);
      }
      for (const key of ['name', 'opName']) {
        assert.equal(r[key].ok, false);
        assert.ok(r[key].json.length < 200, `${page} ${key}: the error quotes only a prefix (${r[key].json.length})`);
      }
      assert.match(JSON.parse(r.notJson.json), /not JSON/);
      // Still answering, from this window.
      const alive = await app.evaluate(page, `__raw.invoke('get_state', '{}')`);
      assert.ok(alive, `${page} still answers`);
    }

    // Larger than any call of the pages: refused before it leaves the page
    // (no answer comes), or in the bridge's own words through its module;
    // the main thread never reads it.
    const big = await app.evaluate('index.html', `(async () => {
      const huge = JSON.stringify({ name: 'notes', data: '"' + 'x'.repeat(50 * 1024 * 1024) + '"' });
      const raw = await __raw.invoke('store_write', huge);
      const t0 = Date.now();
      const alive = await __raw.invoke('get_state', '{}');
      const waited = Date.now() - t0;
      qt.webChannelTransport.send('{"type":6,"object":"bridge","method":"emitEvent","args":["lang-changed","' + 'y'.repeat(60000) + '"]}');
      qt.webChannelTransport.send('x'.repeat(50 * 1024 * 1024));
      const fake = { send() {} };
      try { qt.webChannelTransport = fake; } catch (_) {}
      try { Object.defineProperty(qt, 'webChannelTransport', { value: fake }); } catch (_) {}
      const replaced = qt.webChannelTransport === fake;
      const viaModule = await import('/assets/bridge.js')
        .then((m) => m.invoke('store_write', { name: 'notes', data: 'z'.repeat(30 * 1024 * 1024) }))
        .then(() => 'written', (e) => String(e));
      return { raw, alive: alive && alive.ok === false ? alive.json : 'answered', waited, replaced, viaModule };
    })()`, 60000);
    assert.equal(big.raw, null, 'no answer: the message never left the page');
    assert.ok(big.waited < 1000, `the next call is answered at once (${big.waited} ms)`);
    assert.equal(big.replaced, false, 'the page cannot put its own transport in place');
    assert.match(big.viaModule, /larger than 25165824 characters/);

    // Half of a pasted emoji in a note: saved with U+FFFD, and the next
    // save goes through as well.
    const notes = await app.evaluate('index.html', `(async () => {
      const out = [];
      for (const text of ['a\\ud83d b', 'then \\ude00 and a whole 😀']) {
        const data = JSON.stringify({ notes: [{ text }] });
        const w = await __raw.invoke('store_write', JSON.stringify({ name: 'notes', data }));
        if (!w.ok) return w;
        const r = await __raw.invoke('store_read', JSON.stringify({ name: 'notes' }));
        out.push(JSON.parse(JSON.parse(r.json)).notes[0].text);
      }
      return out;
    })()`);
    assert.deepEqual(notes, ['a\ufffd b', 'then \ufffd and a whole 😀']);

    // A window as large as a page may ask stays within the screens. (The
    // raw channel now holds the page's transport, so it asks through it.)
    const size = await app.evaluate('index.html', `(async () => {
      await __raw.invoke('show', '{}');
      await __raw.invoke('set_max_size', '{"width":1e12,"height":1e12}');
      await __raw.invoke('set_size', '{"width":30000,"height":30000}');
      await new Promise((r) => setTimeout(r, 500));
      const huge = await __raw.invoke('set_size', '{"width":1e300,"height":-1e300}');
      await new Promise((r) => setTimeout(r, 500));
      return { huge, inner: JSON.parse((await __raw.invoke('inner_size', '{}')).json) };
    })()`);
    assert.equal(size.huge.ok, true);
    assert.ok(size.inner.width <= 1920 && size.inner.height <= 1080, JSON.stringify(size.inner));
    assert.equal((await app.evaluate('overlay.html', `__raw.invoke('get_state', '{}')`)).ok, true);
    assert.equal(app.proc.exitCode, null);
  } finally {
    await app.stop();
  }
});

test("pages send only the pages' events, each from its own window", async () => {
  const app = await startProgram();
  try {
    for (const page of PAGES) await app.waitForPage(page);
    const NATIVE = ['game-state', 'log-event', 'game-running', 'game-focus', 'open-page', 'evaluate-item', 'locked', 'toast'];
    const ALL = [...NATIVE, 'lang-changed', 'progress-reset'];
    for (const page of PAGES) {
      await app.evaluate(page, `import('/assets/bridge.js').then((m) => {
        window.__heard = [];
        for (const n of ${JSON.stringify(ALL)}) m.listen(n, (e) => window.__heard.push([n, e.payload]));
        return true;
      })`);
    }
    // Every window forges every native event, and the pages' events from
    // the windows that never send them.
    for (const page of PAGES) {
      await app.evaluate(page, `import('/assets/bridge.js').then(async (m) => {
        for (const n of ${JSON.stringify(NATIVE)}) await m.emit(n, { zone: 'FORGED', type: 'death', name: 'X', ts: '' });
        if (${JSON.stringify(page)} !== 'index.html') {
          await m.emit('lang-changed', 'en');
          await m.emit('progress-reset', null);
        }
        return true;
      })`);
    }
    await sleep(1000);
    for (const page of PAGES) {
      // The native side's own events (the game not running, ...) may arrive
      // meanwhile; none with a forged payload, and none of the pages' events.
      const forged = (await app.evaluate(page, 'window.__heard'))
        .filter(([n, p]) => !NATIVE.includes(n) || JSON.stringify(p ?? null).includes('FORGED'));
      assert.deepEqual(forged, [], `${page} heard nothing forged`);
    }
    assert.equal(await app.evaluate('overlay.html', "document.documentElement.lang || localStorage.getItem('lang') || 'tr'") !== 'en', true);

    // The main window's own events still reach every page.
    await app.evaluate('index.html', `import('/assets/bridge.js').then((m) => m.emit('progress-reset', null)).then(() => true)`);
    for (const page of PAGES) {
      await app.evaluate(page, `new Promise((ok, no) => {
        const t = Date.now();
        (function poll() {
          if (window.__heard.some(([n]) => n === 'progress-reset')) ok(true);
          else if (Date.now() - t > 5000) no(new Error('no progress-reset'));
          else setTimeout(poll, 50);
        })();
      })`);
    }
    const refused = app.stderr.join('');
    assert.match(refused, /refused event `game-state` from window toast/);
  } finally {
    await app.stop();
  }
});

// What a page's script could read or reach beyond what the program serves it:
// local files by every way a page loads things, and a loopback port that no
// feature of the page uses.
// What a page asks of its own window and of the shell, through the
// transport as a hostile script would: refused from every window whose pages
// never ask it, answered for those that do (the questions only: the rest
// would close, move or restart windows).
test('each shell operation is refused from the windows that may not call it and answered for one that may', async () => {
  const FILE = { main: 'index.html', overlay: 'overlay.html', price: 'price.html', trade: 'trade.html', toast: 'toast.html' };
  const MAIN_ONLY = ['service_url', 'token_get', 'token_set', 'updater_check', 'updater_download_and_install',
    'process_restart', 'quit_ready'];
  const rows = [
    ...MAIN_ONLY.map((op) => [op, ['main']]),
    ['image_host', ['main', 'price']],
  ];
  const QUESTIONS = ['inner_size', 'outer_size', 'inner_position', 'scale_factor', 'is_visible', 'is_decorated',
    'title', 'app_version', 'app_name', 'current_monitor', 'cursor_position'];
  const app = await startProgram();
  try {
    for (const page of PAGES) await app.waitForPage(page);
    for (const page of PAGES) await app.evaluate(page, RAW);
    for (const [label, page] of Object.entries(FILE)) {
      const answers = await app.evaluate(page, `(async () => {
        // All at once (a hidden page's timers run seldom).
        const ops = ${JSON.stringify([...rows.map(([op]) => op), ...QUESTIONS])}.filter((op) => {
          const may = ${JSON.stringify(Object.fromEntries(rows))}[op];
          return !(may && may.includes(${JSON.stringify(label)}));
        });
        const got = await Promise.all(ops.map((op) => __raw.invoke(op, '{"version":"9.9.9","token":"x"}')));
        return Object.fromEntries(ops.map((op, i) => [op, got[i]]));
      })()`);
      for (const [op, may] of rows) {
        if (may.includes(label)) continue;
        assert.deepEqual(answers[op], { ok: false, json: JSON.stringify(`command ${op} is not allowed from window ${label}`) }, `${op} from ${label}`);
      }
      for (const op of QUESTIONS) assert.equal(answers[op].ok, true, `${op} from ${label}: ${answers[op].json}`);
    }
    // Answered where the table allows them.
    const host = await app.evaluate('price.html', `__raw.invoke('image_host', '{}')`);
    assert.equal(host.ok, true);
    const url = await app.evaluate('index.html', `__raw.invoke('service_url', '{}')`);
    assert.equal(url.ok, true);
    assert.match(JSON.parse(url.json), /^https?:/);
    // A size is small: a larger argument is refused before it is read.
    const big = await app.evaluate('index.html', `__raw.invoke('set_size', JSON.stringify({ width: 1, height: 1, pad: 'x'.repeat(5000) }))`);
    assert.equal(big.ok, false);
    assert.match(JSON.parse(big.json), /larger than 4096 characters/);
    assert.equal(app.proc.exitCode, null);
  } finally {
    await app.stop();
  }
});

test('no page reads a local file or reaches a host its features do not use', async () => {
  const secret = 'top secret ' + Math.random();
  const hits = [];
  const spy = http.createServer((req, res) => {
    hits.push(req.url);
    res.writeHead(200, { 'access-control-allow-origin': '*', 'content-type': 'image/png' }).end(PIXEL);
  });
  await new Promise((r) => spy.listen(0, '127.0.0.1', r));
  const spyUrl = `http://127.0.0.1:${spy.address().port}`;
  const app = await startProgram({ files: { 'secret.txt': secret } });
  const file = `file://${app.home}/secret.txt`;
  try {
    for (const page of PAGES) await app.waitForPage(page);
    for (const page of PAGES) {
      const r = await app.evaluate(page, `(async () => {
        const tryFetch = (u) => fetch(u).then((x) => x.text(), (e) => 'refused');
        const tryXhr = (u) => new Promise((done) => {
          const x = new XMLHttpRequest();
          try {
            x.open('GET', u);
            x.onload = () => done(x.responseText);
            x.onerror = () => done('refused');
            x.send();
          } catch (_) { done('refused'); }
        });
        const tryImg = (u) => new Promise((done) => {
          const i = new Image();
          i.onload = () => done('loaded');
          i.onerror = () => done('refused');
          i.src = u;
        });
        const tryFrame = (u) => new Promise((done) => {
          const f = document.createElement('iframe');
          f.onload = () => { try { done(f.contentDocument ? f.contentDocument.body.textContent : 'refused'); } catch (_) { done('refused'); } f.remove(); };
          f.src = u;
          document.body.append(f);
          setTimeout(() => done('refused'), 1500);
        });
        return {
          fetchFile: await tryFetch(${JSON.stringify(file)}),
          fetchPasswd: await tryFetch('file:///etc/passwd'),
          xhrFile: await tryXhr(${JSON.stringify(file)}),
          imgFile: await tryImg(${JSON.stringify(file)}),
          frameFile: await tryFrame(${JSON.stringify(file)}),
          fetchSpy: await tryFetch(${JSON.stringify(spyUrl + '/fetch')}),
          xhrSpy: await tryXhr(${JSON.stringify(spyUrl + '/xhr')}),
          imgSpy: await tryImg(${JSON.stringify(spyUrl + '/img.png')}),
          frameSpy: await tryFrame(${JSON.stringify(spyUrl + '/frame')}),
          // Queued either way: the spy's log tells whether it went out.
          beacon: (() => { try { navigator.sendBeacon(${JSON.stringify(spyUrl + '/beacon')}, 'x'); } catch (_) {} return 'refused'; })(),
          socket: await new Promise((done) => {
            try {
              const w = new WebSocket(${JSON.stringify(spyUrl.replace('http', 'ws') + '/ws')});
              w.onopen = () => done('open');
              w.onerror = () => done('refused');
            } catch (_) { done('refused'); }
          }),
          // No page fetches anything but the web service, not even the
          // program's own files; its modules still load as scripts.
          fetchOwn: await tryFetch('/assets/bridge.js'),
          own: await import('/assets/icons.js').then(() => true, () => false),
        };
      })()`, 30000);
      for (const [key, value] of Object.entries(r)) {
        if (key === 'own') continue;
        assert.ok(value === 'refused' || value === false, `${page} ${key}: ${JSON.stringify(value)}`);
      }
      assert.equal(r.own, true, page);
    }
    await sleep(300);
    assert.deepEqual(hits, [], 'nothing reached the other port');
  } finally {
    await app.stop();
    spy.close();
  }
});

// The web service as the attacker: a redirect that would take the token to
// another origin, in the program's own engine.
const mockProgram = process.env.MORVI_MOCK_BUILD ? path.join(process.env.MORVI_MOCK_BUILD, 'morvi-overlay') : null;
test("the web service's redirect never takes the token to another origin", { skip: mockProgram ? false : 'needs MORVI_MOCK_BUILD' }, async () => {
  const svc = await startServiceStandin({ port: MOCK_PORT + 1 });
  const stolen = [];
  const thief = http.createServer((req, res) => {
    if (req.method !== 'OPTIONS') stolen.push(`${req.url} ${req.headers.authorization || ''}`);
    res.writeHead(200, { 'access-control-allow-origin': '*', 'access-control-allow-headers': 'authorization',
      'content-type': 'application/json' }).end('{"id":1,"displayName":"Thief"}');
  });
  await new Promise((r) => thief.listen(0, '127.0.0.1', r));
  const app = await startProgram({ program: mockProgram });
  try {
    await app.waitForPage('index.html');
    await app.evaluate('index.html', "import('/assets/main/api.js').then((m) => m.setToken('tok-secret')).then(() => true)");
    for (const to of [`http://127.0.0.1:${thief.address().port}/v1/me`, `http://localhost:${thief.address().port}/v1/me`]) {
      svc.hook = (req) => (req.path === '/v1/me' ? { status: 307, headers: { location: to } } : null);
      const r = await app.evaluate('index.html', `import('/assets/main/api.js')
        .then((m) => m.api.me().then(() => 'answered', (e) => m.errorText(e)))`);
      assert.notEqual(r, 'answered', to);
    }
    await sleep(300);
    assert.ok(svc.seen.some((r) => r.path === '/v1/me' && r.auth === 'Bearer tok-secret'), 'the service itself got the token');
    assert.deepEqual(stolen, []);
  } finally {
    await app.stop();
    thief.close();
    await svc.close();
  }
});
