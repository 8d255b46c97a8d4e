import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { makeHome, startProgram, until } from './harness.mjs';

// Stands in for the player's default browser: writes down every address it is given.
function browserRecorder() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvi-browser-'));
  const log = path.join(dir, 'opened.txt');
  const script = path.join(dir, 'browser');
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
  // The player's default browser, as the desktop records it.
  const files = {
    '.local/share/applications/recorder.desktop':
      `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
    '.config/mimeapps.list':
      '[Default Applications]\nx-scheme-handler/http=recorder.desktop\nx-scheme-handler/https=recorder.desktop\n',
  };
  return { files, opened: () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').trim().split('\n') : []) };
}

// Message-bus processes that belong to a display: started for it by the
// toolkit's fallback (they carry its DISPLAY) or by the program itself.
function busProcesses(display, programPid) {
  const found = [];
  for (const pid of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      const args = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
      if (!/dbus-(launch|daemon)$/.test(args[0])) continue;
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const state = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (state[0] === 'Z') continue;
      const env = fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
      if (env.includes(`DISPLAY=${display}`) || Number(state[1]) === programPid) found.push(`${pid} ${args.join(' ')}`);
    } catch (_) {}
  }
  return found;
}

test('the program starts, serves its pages, answers a command and quits with 0', async () => {
  const browser = browserRecorder();
  const app = await startProgram({ files: browser.files });
  try {
    const loadMs = await app.waitForPage('index.html');
    const answer = await app.invoke('index.html', 'get_game_running');
    assert.deepEqual(answer, { ok: true, value: false });

    // The overlay window exists from the start, hidden.
    await app.waitForPage('overlay.html');
    assert.equal(await app.evaluate('overlay.html', 'document.visibilityState'), 'hidden');
    const pages = await app.pages();
    for (const p of ['index.html', 'overlay.html', 'trade.html', 'price.html', 'toast.html']) {
      assert.ok(pages.some((u) => u.endsWith('/' + p)), `${p} is loaded`);
    }

    // A path outside the table is not found; a window may not call what its
    // pages never call.
    const missing = await app.evaluate('index.html', "fetch('/nope.js').then(r => r.status, e => 'failed')");
    assert.notEqual(missing, 200);
    const refused = await app.invoke('overlay.html', 'store_read', { name: 'notes' });
    assert.equal(refused.ok, false);
    assert.match(refused.value, /not allowed from window overlay|not found/);
    const op = await app.evaluate('overlay.html',
      "import('/assets/bridge.js').then(m => m.windowOp('token_get')).then(() => 'ok', e => e)");
    assert.match(op, /command token_get is not allowed from window overlay/);

    // The view never navigates away and opens no window: addresses of the
    // outside go to the default browser, other schemes go nowhere.
    await app.evaluate('index.html', `(() => {
      for (const href of ['https://example.org/a', 'file:///etc/passwd', 'javascript:void 0']) {
        const a = document.createElement('a'); a.href = href; document.body.append(a); a.click(); a.remove();
      }
      const w = window.open('https://example.org/b');
      location.href = 'https://example.org/c';
      return w === null;
    })()`).then((noWindow) => assert.equal(noWindow, true));
    await new Promise((r) => setTimeout(r, 1500));
    assert.equal(await app.evaluate('index.html', 'location.href'), 'morvi://app/index.html');
    assert.deepEqual(browser.opened().sort(), ['https://example.org/a', 'https://example.org/c']);

    // Without a session bus the program runs one of its own, and nothing
    // of it is left once the program has ended.
    const buses = busProcesses(app.display, app.proc.pid);
    assert.equal(buses.length, 1, buses.join('\n'));
    assert.match(buses[0], /dbus-daemon --session --nofork/);

    const result = await app.quit();
    assert.deepEqual(result, { code: 0, signal: null });
    assert.deepEqual(busProcesses(app.display, app.proc.pid), []);
    console.log(`main page loaded ${loadMs} ms after start`);
  } finally {
    await app.stop();
  }
});

test('local storage is shared by the windows and survives a restart', async () => {
  const home = makeHome();
  try {
    let app = await startProgram({ home });
    try {
      await app.waitForPage('index.html');
      await app.waitForPage('overlay.html');
      await app.evaluate('index.html', "localStorage.setItem('e2e-key', 'kalıcı değer'); true");
      // Another window's renderer sees the write shortly after.
      await until('the overlay sees the value', async () =>
        (await app.evaluate('overlay.html', "localStorage.getItem('e2e-key')")) === 'kalıcı değer');
      assert.deepEqual(await app.quit(), { code: 0, signal: null });
    } finally {
      await app.stop();
    }
    app = await startProgram({ home });
    try {
      await app.waitForPage('index.html');
      assert.equal(await app.evaluate('index.html', "localStorage.getItem('e2e-key')"), 'kalıcı değer');
      assert.deepEqual(await app.quit(), { code: 0, signal: null });
    } finally {
      await app.stop();
    }
  } finally {
    fs.rmSync(home.home, { recursive: true, force: true });
  }
});

// Renderers are forked from the web engine's zygote and keep its command line.
function renderers(root) {
  const cmd = (pid) => { try { return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'); } catch (_) { return ''; } };
  const parent = (pid) => { try { return Number(fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[1]); } catch (_) { return 0; } };
  const pids = [root];
  for (let i = 0; i < pids.length; i++) {
    for (const t of fs.readdirSync(`/proc/${pids[i]}/task`)) {
      const c = fs.readFileSync(`/proc/${pids[i]}/task/${t}/children`, 'utf8').trim();
      if (c) pids.push(...c.split(/\s+/).map(Number));
    }
  }
  const zygote = (pid) => cmd(pid).includes('--type=zygote');
  return pids.filter((p) => zygote(p) && zygote(parent(p))).length;
}

test('the windows share one renderer; when it dies every page loads again and works', async () => {
  const app = await startProgram();
  try {
    const pages = ['index.html', 'overlay.html', 'trade.html', 'price.html', 'toast.html'];
    for (const p of pages) await app.waitForPage(p);
    assert.equal(renderers(app.proc.pid), 1, 'one renderer process for the five windows');

    await app.evaluate('index.html', "document.body.dataset.before = '1'");
    await app.crashRenderer('index.html');
    for (const p of pages) {
      await until(`${p} back`, async () => {
        try {
          return (await app.evaluate(p, 'document.readyState', 2000)) === 'complete';
        } catch (_) {
          return false;
        }
      }, 20000);
    }
    // A fresh document, drawn and answering commands again.
    assert.equal(await app.evaluate('index.html', 'document.body.dataset.before ?? null'), null);
    assert.ok(await app.evaluate('index.html', "document.querySelectorAll('.nav').length") > 0);
    assert.deepEqual(await app.invoke('index.html', 'get_game_running'), { ok: true, value: false });
    assert.equal(renderers(app.proc.pid), 1);
    assert.deepEqual(await app.quit(), { code: 0, signal: null });
  } finally {
    await app.stop();
  }
});
