// Where a page or a local process can flood the program: links opened by
// the hundred, idle connections to the single-instance socket, and that
// socket's folder on a desktop without XDG_RUNTIME_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { makeHome, programPath, sleep, startProgram, until } from './harness.mjs';

// An opener that notes each address and takes a second, as a browser's
// start does.
function fakeOpener() {
  const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'morvi-opener-'));
  const log = path.join(bin, 'opened');
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\necho "$1" >> "${log}"\nsleep 1\n`, { mode: 0o755 });
  return { bin, opened: () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) : []) };
}

test('500 links at once open a few and answer the rest with an error the page gets, and a refused address says so too', async () => {
  const opener = fakeOpener();
  const app = await startProgram({ env: { PATH: `${opener.bin}:${process.env.PATH}` } });
  try {
    await app.waitForPage('index.html');
    await app.waitForPage('toast.html');
    const answers = await app.evaluate('index.html', `import('/assets/bridge.js').then(async (m) => {
      const all = [];
      for (let i = 0; i < 500; i++) all.push(m.openUrl('https://example.org/' + i));
      const burst = await Promise.all(all);
      const refused = await Promise.all(['javascript:alert(1)', 'file:///etc/passwd', 'morvi://app/index.html']
        .map((u) => m.openUrl(u)));
      return { burst, refused };
    })`, 60000);
    const opened = answers.burst.filter((a) => a === null).length;
    assert.ok(opened >= 1 && opened <= 4, `${opened} opened at once`);
    assert.equal(answers.burst.filter((a) => a === 'too_many_links').length, 500 - opened);
    assert.deepEqual(answers.refused, ['address_refused', 'address_refused', 'address_refused']);
    await until('toast', async () => (await app.evaluate('toast.html', 'document.body.innerText'))
      .includes('Bağlantı açılmadı'));
    await until('openers ran', () => opener.opened().length === opened);
    // Once the openers are done, links open again.
    await sleep(1500);
    assert.equal(await app.evaluate('index.html', "import('/assets/bridge.js').then((m) => m.openUrl('https://example.org/later'))"), null);
    await until('the later link', () => opener.opened().includes('https://example.org/later'));
    assert.ok(!opener.opened().some((u) => !u.startsWith('https://example.org/')));
  } finally {
    await app.stop();
    fs.rmSync(opener.bin, { recursive: true, force: true });
  }
});

test('without XDG_RUNTIME_DIR the instance socket lives in a private folder, and idle connections to it are dropped', async () => {
  const home = makeHome();
  const env = { XDG_RUNTIME_DIR: '' };
  const app = await startProgram({ home, env });
  const held = [];
  try {
    await app.waitForPage('index.html');
    const dir = path.join(home.home, '.cache', 'MorviOverlay');
    const socket = await until('socket', () => {
      const names = fs.existsSync(dir) ? fs.readdirSync(dir).filter((n) => n.startsWith('instance-')) : [];
      return names.length === 1 && path.join(dir, names[0]);
    });
    assert.equal(fs.statSync(dir).mode & 0o777, 0o700);
    assert.ok(fs.statSync(socket).isSocket());
    const fds = () => fs.readdirSync(`/proc/${app.proc.pid}/fd`).length;
    const before = fds();
    // 300 connections that never say anything.
    let closed = 0;
    for (let i = 0; i < 300; i++) {
      const s = net.connect(socket);
      s.on('error', () => {});
      s.on('close', () => { closed++; });
      held.push(s);
    }
    await until('all dropped', () => closed === 300, 15000);
    assert.ok(fds() - before < 20, `descriptors ${before} -> ${fds()}`);

    // A second start still reaches the first and ends.
    const second = spawn(programPath(), [], {
      env: {
        PATH: process.env.PATH, HOME: home.home, DISPLAY: app.display, LANG: 'C.UTF-8',
        XDG_DATA_HOME: path.join(home.home, '.local/share'), XDG_CONFIG_HOME: path.join(home.home, '.config'),
        XDG_CACHE_HOME: path.join(home.home, '.cache'), XDG_RUNTIME_DIR: '',
      },
      stdio: 'ignore',
    });
    const code = await Promise.race([new Promise((r) => second.on('exit', (c) => r(c))), sleep(20000).then(() => 'still running')]);
    if (code === 'still running') second.kill('SIGKILL');
    assert.equal(code, 0);
    assert.equal(app.proc.exitCode, null);
  } finally {
    for (const s of held) s.destroy();
    await app.stop();
  }
});
