// Starts the real program under a private Xvfb with a private home folder,
// talks to its pages over the web engine's remote-debugging port, and stops
// everything it started.
//
//   const app = await startProgram({ files: { 'Steam/.../Client.txt': '...' } });
//   await app.waitForPage('index.html');
//   const v = await app.evaluate('index.html', "import('/assets/icons.js').then(m => m.invoke('get_game_running'))");
//   await app.screenshot('/tmp/main.png');
//   const code = await app.quit();   // SIGTERM: the program ends its loop with 0
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

export function programPath() {
  const build = process.env.MORVI_BUILD || path.join(repo, 'build');
  return path.join(build, 'morvi-overlay');
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `fn` until it answers something truthy, and answers that.
export async function until(what, fn, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await fn();
    if (last) return last;
    await sleep(100);
  }
  throw new Error(`${what} never happened (last: ${JSON.stringify(last)})`);
}

async function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Xvfb picks a free display number itself and tells it on a pipe, so
// parallel runs never share one. `args` go to the server as well.
export async function startXvfb({ args = [] } = {}) {
  const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', ...args],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const n = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not start')), 20000);
    proc.stdio[3].on('data', (d) => {
      text += String(d);
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(text.trim());
      }
    });
    proc.on('exit', () => reject(new Error('Xvfb ended')));
  });
  return { display: `:${n}`, pid: proc.pid, stop: () => { try { proc.kill('SIGKILL'); } catch (_) {} } };
}

// A home folder laid out like a player's: XDG folders, Pictures and Videos,
// and whatever files the test adds (paths relative to the home folder).
export function makeHome(files = {}) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'morvi-home-'));
  const runtime = path.join(home, '.run');
  fs.mkdirSync(runtime, { mode: 0o700 });
  for (const d of ['.local/share', '.config', '.cache', 'Pictures', 'Videos', 'Documents']) {
    fs.mkdirSync(path.join(home, d), { recursive: true });
  }
  fs.writeFileSync(path.join(home, '.config/user-dirs.dirs'),
    'XDG_PICTURES_DIR="$HOME/Pictures"\nXDG_VIDEOS_DIR="$HOME/Videos"\nXDG_DOCUMENTS_DIR="$HOME/Documents"\n');
  for (const [rel, content] of Object.entries(files)) {
    const p = path.join(home, rel);
    fs.mkdirSync(path.dirname(p), { recursive: true });
    fs.writeFileSync(p, content);
  }
  return { home, runtime };
}

class Cdp {
  constructor(ws) {
    this.ws = ws;
    this.next = 1;
    this.pending = new Map();
    ws.on('message', (data) => {
      const msg = JSON.parse(String(data));
      const p = this.pending.get(msg.id);
      if (!p) return;
      this.pending.delete(msg.id);
      if (msg.error) p.reject(new Error(msg.error.message));
      else p.resolve(msg.result);
    });
  }
  static open(url) {
    return new Promise((resolve, reject) => {
      const ws = new WebSocket(url, { perMessageDeflate: false });
      ws.once('open', () => resolve(new Cdp(ws)));
      ws.once('error', reject);
    });
  }
  send(method, params = {}) {
    const id = this.next++;
    this.ws.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
  }
  close() { this.ws.close(); }
}

export async function startProgram({ files = {}, env = {}, home: givenHome = null, display = null, program = null, args = [] } = {}) {
  const xvfb = display ? null : await startXvfb();
  const disp = display || xvfb.display;
  const { home, runtime } = givenHome || makeHome(files);
  const port = await freePort();
  const stderr = [];
  const proc = spawn(program || programPath(), args, {
    env: {
      PATH: process.env.PATH,
      HOME: home,
      DISPLAY: disp,
      XDG_DATA_HOME: path.join(home, '.local/share'),
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
      XDG_RUNTIME_DIR: runtime,
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
      LANG: 'C.UTF-8',
      ...env,
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  proc.stderr.on('data', (d) => stderr.push(String(d)));
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  const started = Date.now();
  const sessions = new Map();

  async function targets() {
    try {
      const res = await fetch(`http://127.0.0.1:${port}/json`);
      return await res.json();
    } catch (_) {
      return [];
    }
  }

  async function session(page) {
    if (sessions.has(page)) return sessions.get(page);
    const t = (await targets()).find((x) => x.type === 'page' && x.url.endsWith('/' + page));
    if (!t) throw new Error(`no page ${page}`);
    const c = await Cdp.open(t.webSocketDebuggerUrl);
    await c.send('Runtime.enable');
    sessions.set(page, c);
    return c;
  }

  const app = {
    home, display: disp, proc, stderr, started, exited,
    async waitForPage(page, timeoutMs = 30000) {
      const until = Date.now() + timeoutMs;
      while (Date.now() < until) {
        try {
          // A new view names its page before the page's document replaces
          // the empty one it starts with, which is already "complete".
          const state = await app.evaluate(page,
            `location.pathname.endsWith(${JSON.stringify('/' + page)}) ? document.readyState : 'not yet'`, 2000);
          if (state === 'complete') return Date.now() - started;
        } catch (_) {}
        await sleep(100);
      }
      throw new Error(`page ${page} did not load; stderr:\n${stderr.join('')}`);
    },
    // Evaluates an expression in a page (a promise is awaited) and answers
    // its value; a thrown error or rejected promise becomes an exception.
    async evaluate(page, expression, timeoutMs = 15000) {
      const c = await session(page);
      const r = await Promise.race([
        c.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true }),
        sleep(timeoutMs).then(() => { throw new Error('evaluate timed out: ' + expression); }),
      ]);
      if (r.exceptionDetails) {
        const ex = r.exceptionDetails.exception;
        const text = ex && (ex.value !== undefined ? ex.value : ex.description);
        const err = new Error(String(text ?? r.exceptionDetails.text));
        err.value = ex && ex.value;
        throw err;
      }
      return r.result.value;
    },
    // Runs a bridge command from a page; resolves with { ok, value }.
    async invoke(page, name, args = {}) {
      const expr = `import('/assets/bridge.js').then(m => m.invoke(${JSON.stringify(name)}, ${JSON.stringify(args)}))` +
        `.then(v => ({ ok: true, value: v }), e => ({ ok: false, value: e }))`;
      return app.evaluate(page, expr);
    },
    async pages() { return (await targets()).filter((t) => t.type === 'page').map((t) => t.url); },
    // The debugging session of a page, for benchmarks that read its metrics.
    cdp: (page) => session(page),
    // Kills the renderer that shows the page, as a crash would.
    async crashRenderer(page) {
      const c = await session(page);
      sessions.delete(page);
      c.send('Page.crash').catch(() => {});
      await sleep(200);
      c.close();
      for (const other of sessions.values()) other.close();
      sessions.clear();
    },
    // Closes the debugging sessions (benchmarks measure the program alone).
    detach() {
      for (const c of sessions.values()) c.close();
      sessions.clear();
    },
    xvfbPid: xvfb ? xvfb.pid : null,
    screenshot(file) {
      execFileSync('import', ['-display', disp, '-window', 'root', file]);
      return file;
    },
    xprop(args) { return execFileSync('xprop', ['-display', disp, ...args], { encoding: 'utf8' }); },
    async quit(timeoutMs = 15000) {
      for (const c of sessions.values()) c.close();
      sessions.clear();
      proc.kill('SIGTERM');
      const r = await Promise.race([exited, sleep(timeoutMs).then(() => null)]);
      if (!r) proc.kill('SIGKILL');
      return r;
    },
    async stop() {
      for (const c of sessions.values()) c.close();
      sessions.clear();
      if (proc.exitCode === null && proc.signalCode === null) {
        proc.kill('SIGKILL');
        await exited;
      }
      if (xvfb) xvfb.stop();
      if (!givenHome) fs.rmSync(home, { recursive: true, force: true });
    },
  };
  return app;
}

// Memory of the program and its web-engine helpers, in KiB (proportional set size).
export function memoryKiB(rootPid) {
  const pids = [rootPid];
  for (let i = 0; i < pids.length; i++) {
    try {
      const children = fs.readFileSync(`/proc/${pids[i]}/task/${pids[i]}/children`, 'utf8').trim();
      if (children) pids.push(...children.split(/\s+/).map(Number));
    } catch (_) {}
  }
  let total = 0;
  for (const pid of pids) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const m = rollup.match(/^Pss:\s+(\d+) kB/m);
      if (m) total += Number(m[1]);
    } catch (_) {}
  }
  return { kib: total, processes: pids.length };
}

// One of the test tools of tests/tools on the program's display; it prints
// one JSON object a line.
function startTool(binary, args, display, env = {}) {
  const build = process.env.MORVI_BUILD || path.join(repo, 'build');
  const proc = spawn(path.join(build, 'tests', binary), args, {
    env: { PATH: process.env.PATH, DISPLAY: display, LANG: 'C.UTF-8', ...env },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const lines = [];
  let buffer = '';
  proc.stdout.on('data', (d) => {
    buffer += String(d);
    let i;
    while ((i = buffer.indexOf('\n')) >= 0) {
      const line = buffer.slice(0, i);
      buffer = buffer.slice(i + 1);
      // Each line keeps when it came, for benchmarks that time the tools.
      try { lines.push(Object.defineProperty(JSON.parse(line), 'at', { value: Date.now() })); } catch (_) {}
    }
  });
  return {
    lines,
    async waitFor(pred, timeoutMs = 10000) {
      const until = Date.now() + timeoutMs;
      while (Date.now() < until) {
        const hit = lines.find(pred);
        if (hit) return hit;
        await sleep(25);
      }
      throw new Error(`${binary} never saw it; lines: ${JSON.stringify(lines)}`);
    },
    send(cmd) { proc.stdin.write(cmd + '\n'); },
    pid: proc.pid,
    stop() { try { proc.stdin.end(); proc.kill('SIGKILL'); } catch (_) {} },
  };
}

// The stand-in game window (tests/tools/test_game_window.cpp). Its lines:
// {ready}, {key,text,ctrl,alt}, {click,x,y}, {copied}, {unmapped}.
// `env` reaches the game (TEST_GAME_COUNTER, TEST_GAME_SOUND, PULSE_SERVER).
export async function startGame(display, { x = 0, y = 0, width = 1280, height = 800, itemFile = null, delayMs = 30, advancedFile = null, env = {} } = {}) {
  const args = [String(x), String(y), String(width), String(height)];
  if (itemFile) args.push(itemFile, String(delayMs));
  if (itemFile && advancedFile) args.push(advancedFile);
  const game = startTool('test_game_window', args, display, env);
  game.typed = () => game.lines.filter((l) => 'key' in l).map((l) => l.text).join('');
  game.window = (await game.waitFor((l) => 'ready' in l)).ready;
  return game;
}

// A system-tray host (tests/tools/test_tray_host.cpp): {ready}, then
// {docked,x,y} for each icon, x and y its centre on the screen.
export async function startTrayHost(display) {
  const tray = startTool('test_tray_host', [], display);
  await tray.waitFor((l) => 'ready' in l);
  return tray;
}

// Synthesised input on a display, through the xdotool command.
export function xdotool(display, ...args) {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });
}

// Asks a window to close as a window manager's close button does.
export function requestClose(display, windowId) {
  const build = process.env.MORVI_BUILD || path.join(repo, 'build');
  execFileSync(path.join(build, 'tests', 'test_close_request'), [String(windowId)], { env: { ...process.env, DISPLAY: display } });
}
