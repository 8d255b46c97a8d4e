// The update banner of the real program against a loopback update server: the
// check at start, a package signed by a key the program does not trust (the
// program file is left as it was), and one signed by the key the test build
// trusts (the file is replaced and the new program started in its place).
// Only the main window may ask.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startProgram, until } from './harness.mjs';
import { serveUpdate, sign, trustedSigner } from './update_server.mjs';

const built = process.env.MORVI_MOCK_BUILD ? path.join(process.env.MORVI_MOCK_BUILD, 'morvi-overlay') : null;
const skip = built ? false : 'needs MORVI_MOCK_BUILD (a build against the loopback stand-ins)';

// Serves one manifest offering 9.9.9 with `pkg` signed by `signature`, and
// runs the program from a copy, so the file an install replaces is the test's.
async function withUpdate(pkg, signature, body) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvi-update-'));
  const program = path.join(dir, 'morvi-overlay');
  fs.copyFileSync(built, program);
  fs.chmodSync(program, 0o755);
  const { seen, close } = await serveUpdate(pkg, signature);
  const app = await startProgram({ program });
  try {
    await app.waitForPage('index.html');
    await until('banner shown', async () =>
      (await app.evaluate('index.html', "!document.getElementById('update').hidden")) === true);
    await body({ app, dir, program, seen, text: () => app.evaluate('index.html', "document.getElementById('update-text').textContent") });
  } finally {
    await app.stop();
    await close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('the banner offers the newer version; a package signed by another key is refused', { skip }, async () => {
  const pkg = Buffer.from('#!/bin/sh\necho not the program\n');
  await withUpdate(pkg, sign(pkg), async ({ app, dir, program, seen, text }) => {
    const before = fs.readFileSync(built);
    assert.match(await text(), /9\.9\.9/);

    // Another window's page cannot check, install or restart.
    await app.waitForPage('overlay.html');
    for (const op of ['updater_check', 'updater_download_and_install', 'process_restart']) {
      const r = await app.evaluate('overlay.html',
        `import('/assets/bridge.js').then(m => m.windowOp('${op}', { version: '9.9.9' })).then(() => 'ok', e => e)`);
      assert.equal(r, `command ${op} is not allowed from window overlay`);
    }

    await app.evaluate('index.html', "document.getElementById('btn-update').click(), true");
    const failed = await until('failure shown', async () => {
      const t = await text();
      return /signed with another key/.test(t) ? t : '';
    });
    assert.match(failed, /signature check failed/);
    assert.ok(seen.includes('/pkg'));
    assert.equal(await app.evaluate('index.html', "document.getElementById('btn-update').disabled"), false);
    assert.ok(fs.readFileSync(program).equals(before), 'the installed program is untouched');
    assert.deepEqual(fs.readdirSync(dir), ['morvi-overlay']);
    assert.equal(app.proc.exitCode, null, 'still running');
  });
});

test('a package signed by the trusted key replaces the program, which starts again as the new one', { skip }, async () => {
  // The "new version": a script that leaves a mark where the test can see it.
  const pkg = Buffer.from('#!/bin/sh\necho "$0" > "$HOME/restarted-as"\n');
  await withUpdate(pkg, sign(pkg, trustedSigner), async ({ app, program }) => {
    await app.evaluate('index.html', "document.getElementById('btn-update').click(), true");
    const { code } = await app.exited;
    assert.equal(code, 0, app.stderr.join(''));
    assert.ok(fs.readFileSync(program).equals(pkg), 'the program file is the new package');
    assert.equal(fs.statSync(program).mode & 0o777, 0o755);
    assert.equal(fs.readFileSync(path.join(app.home, 'restarted-as'), 'utf8').trim(), program);
  });
});
