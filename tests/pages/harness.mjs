// Opens the program's pages in headless Chromium with a stubbed bridge.
//
//   const h = await openPage('/toast.html', { commands: { get_state: () => ({...}) } });
//   await h.fire('toast', { icon: 'camera', title: 'shot' });
//   h.calls            // [{ name, args }] of every invoke the page made
//   windowOp: (op, args) => value answers the page's window operations (else null)
//   await h.close();
//
// A command handler may return a value (resolves) or throw a string (rejects).
// Unknown commands reject with "command X not found", as the program does.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../frontend');
const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png',
  '.webp': 'image/webp', '.svg': 'image/svg+xml', '.json': 'application/json',
};

let server = null;
let serverUrl = null;
async function startServer() {
  if (serverUrl) return serverUrl;
  server = http.createServer((req, res) => {
    const p = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (p === '/favicon.ico') {
      res.writeHead(204).end();
      return;
    }
    const file = path.join(root, p === '/' ? 'index.html' : p);
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end('not found');
      return;
    }
    res.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
    res.end(fs.readFileSync(file));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  serverUrl = `http://127.0.0.1:${server.address().port}`;
  return serverUrl;
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], { encoding: 'utf8' }).trim();
}

let browser = null;
async function getBrowser() {
  if (browser) return browser;
  browser = await chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  return browser;
}

// `windowOp` answers every window operation through one function, `windowOps`
// answers them by name like `commands` (absent ones resolve with null);
// `clock` installs Playwright's fake clock at that time.
export async function openPage(pagePath, { commands = {}, storage = {}, viewport = { width: 1040, height: 680 }, windowOp = null, windowOps: opHandlers = {}, clock = null, initScript = null } = {}) {
  const base = await startServer();
  const b = await getBrowser();
  const context = await b.newContext({ viewport });
  const page = await context.newPage();
  const calls = [];
  const errors = [];
  const emitted = [];
  const windowOps = [];
  const opened = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });

  await page.exposeFunction('__stubInvoke', async (name, args) => {
    calls.push({ name, args });
    const h = commands[name];
    if (!h) return { ok: false, value: `command ${name} not found` };
    try {
      return { ok: true, value: (await h(args)) ?? null };
    } catch (e) {
      return { ok: false, value: typeof e === 'string' ? e : String(e && e.message ? e.message : e) };
    }
  });
  await page.exposeFunction('__stubEmit', (name, payload) => emitted.push({ name, payload }));
  await page.exposeFunction('__stubWindowOp', async (op, args) => {
    windowOps.push({ op, args });
    const h = opHandlers[op] || (windowOp && ((a) => windowOp(op, a)));
    if (!h) return { ok: true, value: null };
    try {
      return { ok: true, value: (await h(args)) ?? null };
    } catch (e) {
      return { ok: false, value: typeof e === 'string' ? e : String(e && e.message ? e.message : e) };
    }
  });
  await page.exposeFunction('__stubOpenUrl', (url) => opened.push(url));
  await page.addInitScript((stored) => {
    if (!sessionStorage.getItem('__seeded')) {
      for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
      sessionStorage.setItem('__seeded', '1');
    }
    const listeners = new Map();
    window.__stubFire = (name, payload) => { for (const h of listeners.get(name) || []) h(payload); };
    window.__morviBridge = {
      echo: true,
      invoke: async (name, args) => {
        const r = await window.__stubInvoke(name, args === undefined ? {} : args);
        if (r.ok) return r.value;
        throw r.value;
      },
      listen: (name, h) => { if (!listeners.has(name)) listeners.set(name, []); listeners.get(name).push(h); },
      emit: (name, payload) => window.__stubEmit(name, payload),
      windowOp: async (op, args) => {
        const r = await window.__stubWindowOp(op, args === undefined ? {} : args);
        if (r.ok) return r.value;
        throw r.value;
      },
      openUrl: (url) => window.__stubOpenUrl(url),
    };
  }, storage);
  if (initScript) await page.addInitScript(initScript);
  if (clock !== null) await page.clock.install({ time: clock });
  await page.goto(base + pagePath);
  return {
    page, calls, errors, emitted, windowOps, opened,
    fire: (name, payload) => page.evaluate(([n, p]) => window.__stubFire(n, p), [name, payload]),
    close: () => context.close(),
  };
}

export async function shutdown() {
  if (quietService) quietService.close();
  quietService = null;
  if (browser) await browser.close();
  browser = null;
  if (server) server.close();
  server = null;
  serverUrl = null;
}

// A stand-in for the maker's web service that answers every request with an
// empty object, so pages that ask it (the title bar's rates) fall back
// quietly. Closed by `shutdown`.
let quietService = null;
export async function startQuietService() {
  if (quietService) return `http://127.0.0.1:${quietService.address().port}`;
  quietService = http.createServer((req, res) => {
    res.writeHead(200, {
      'content-type': 'application/json',
      'access-control-allow-origin': '*',
      'access-control-allow-headers': 'authorization, content-type',
    });
    res.end('{}');
  });
  await new Promise((r) => quietService.listen(0, '127.0.0.1', r));
  return `http://127.0.0.1:${quietService.address().port}`;
}
