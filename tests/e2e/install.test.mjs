// Installing on a Linux desktop: `cmake --install` into a prefix (the
// launcher entry and the metainfo checked by the desktop's own validators,
// the icon at every size, the windows naming the entry), the user-local
// install that `./dev install` makes with an update and a second install
// over it, the folders the program keeps and the earlier layout it moves,
// and a start without a display.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeHome, programPath, startProgram, until } from './harness.mjs';
import { serveUpdate, sign, trustedSigner } from './update_server.mjs';

const build = path.dirname(programPath());
const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const mockBuild = process.env.MORVI_MOCK_BUILD || null;
const ID = 'com.morvi.overlay';
const SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512];

function cmakeInstall(from, prefix) {
  return execFileSync('cmake', ['--install', from, '--prefix', prefix], { encoding: 'utf8' });
}

// The [Desktop Entry] group's keys, and Exec's program as a launcher reads
// it (the value's escapes, then the quoting of its arguments).
function readEntry(file) {
  const keys = {};
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const m = line.match(/^([A-Za-z0-9-]+(?:\[[^\]]+\])?)=(.*)$/);
    if (m) keys[m[1]] = m[2];
  }
  let exec = keys.Exec.replace(/\\(.)/g, (_, c) => ({ s: ' ', n: '\n', t: '\t', r: '\r' }[c] ?? (c === '\\' ? '\\' : '\\' + c)));
  if (exec.startsWith('"')) exec = exec.slice(1, exec.lastIndexOf('"')).replace(/\\(.)/g, '$1');
  return { keys, program: exec.replace(/%%/g, '%') };
}

function pngSize(file) {
  const b = fs.readFileSync(file);
  assert.equal(b.subarray(1, 4).toString(), 'PNG', file);
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
}

function mainWindow(app) {
  return execFileSync('xdotool', ['search', '--onlyvisible', '--maxdepth', '1', '--name', '^Halvane$'],
    { env: { ...process.env, DISPLAY: app.display }, encoding: 'utf8' }).trim().split('\n')[0];
}

test('an install into a prefix passes the desktop validators, has every icon size and its windows name the entry', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvi-prefix-'));
  const prefix = path.join(dir, 'Program Files');
  try {
    cmakeInstall(build, prefix);
    const desktop = path.join(prefix, 'share/applications', `${ID}.desktop`);
    const metainfo = path.join(prefix, 'share/metainfo', `${ID}.metainfo.xml`);
    // Hints (two main categories, as asked) pass; warnings and errors do not.
    const validated = spawnSync('desktop-file-validate', [desktop], { encoding: 'utf8' });
    assert.equal(validated.status, 0, validated.stdout + validated.stderr);
    assert.doesNotMatch(validated.stdout + validated.stderr, /error|warning/);
    const appstream = spawnSync('appstreamcli', ['validate', '--no-net', '--pedantic', metainfo], { encoding: 'utf8' });
    assert.equal(appstream.status, 0, appstream.stdout + appstream.stderr);

    const { keys, program } = readEntry(desktop);
    assert.equal(program, path.join(prefix, 'bin/morvi-overlay'), 'Exec names the installed program, quoted for the space');
    fs.accessSync(program, fs.constants.X_OK);
    assert.equal(keys.Name, 'Halvane');
    assert.equal(keys.Icon, ID);
    assert.ok(keys.Comment && keys['Comment[tr]'] && keys.Comment !== keys['Comment[tr]']);
    assert.deepEqual(keys.Categories.split(';').filter(Boolean), ['Game', 'Utility']);
    for (const size of SIZES) {
      assert.deepEqual(pngSize(path.join(prefix, `share/icons/hicolor/${size}x${size}/apps/${ID}.png`)), [size, size]);
    }
    assert.match(fs.readFileSync(path.join(prefix, `share/icons/hicolor/scalable/apps/${ID}.svg`), 'utf8'), /^<svg /);

    // The installed program's windows carry the entry's class and an icon.
    const app = await startProgram({ program });
    try {
      await app.waitForPage('index.html');
      const id = await until('main window', () => mainWindow(app));
      const wmClass = app.xprop(['-id', id, 'WM_CLASS']);
      assert.match(wmClass, /= "[^"]+", "([^"]+)"/);
      assert.equal(wmClass.match(/", "([^"]+)"/)[1], keys.StartupWMClass);
      assert.equal(keys.StartupWMClass, ID);
      assert.match(app.xprop(['-id', id, '-notype', '_NET_WM_ICON']), /_NET_WM_ICON =/);
    } finally {
      await app.stop();
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the user-local install: an update replaces the installed program; installing again restores it and removes what is stale',
  { skip: mockBuild ? false : 'needs MORVI_MOCK_BUILD (a build against the loopback stand-ins)' }, async () => {
    const { home, runtime } = makeHome();
    const prefix = path.join(home, '.local');
    const program = path.join(prefix, 'bin/morvi-overlay');
    const list = path.join(prefix, `lib/${ID}/installed-files`);
    // The "new version": a script that leaves a mark where the test can see it.
    const pkg = Buffer.from('#!/bin/sh\necho "$0" > "$HOME/restarted-as"\n');
    const { seen, close } = await serveUpdate(pkg, sign(pkg, trustedSigner));
    try {
      // An earlier install that had an icon size this one does not, next to
      // a file the install never made, and a list that names a file outside
      // its prefix.
      const stale = path.join(prefix, `share/icons/hicolor/20x20/apps/${ID}.png`);
      const foreign = path.join(prefix, 'share/icons/hicolor/20x20/apps/someone-else.png');
      const outside = path.join(home, 'precious.txt');
      for (const f of [stale, foreign, outside]) {
        fs.mkdirSync(path.dirname(f), { recursive: true });
        fs.writeFileSync(f, 'x');
      }
      fs.mkdirSync(path.dirname(list), { recursive: true });
      fs.writeFileSync(list, [stale, outside, path.join(prefix, 'share/../../precious.txt')].join('\n') + '\n');

      cmakeInstall(mockBuild, prefix);
      assert.ok(!fs.existsSync(stale), 'the earlier install\'s icon is gone');
      assert.ok(fs.existsSync(foreign) && fs.existsSync(outside), 'files the install did not make stay');
      const listed = fs.readFileSync(list, 'utf8').trim().split('\n');
      assert.ok(listed.includes(program) && listed.includes(path.join(prefix, `share/applications/${ID}.desktop`)));
      assert.ok(listed.every((f) => f.startsWith(prefix + '/')));
      assert.equal(readEntry(path.join(prefix, `share/applications/${ID}.desktop`)).program, program);

      // The program in ~/.local/bin may replace itself.
      const app = await startProgram({ program, home: { home, runtime } });
      try {
        await app.waitForPage('index.html');
        await until('banner shown', async () =>
          (await app.evaluate('index.html', "!document.getElementById('update').hidden")) === true);
        await app.evaluate('index.html', "document.getElementById('btn-update').click(), true");
        const { code } = await app.exited;
        assert.equal(code, 0, app.stderr.join(''));
      } finally {
        await app.stop();
      }
      assert.ok(seen.includes('/pkg'));
      assert.ok(fs.readFileSync(program).equals(pkg), 'the update replaced the installed program');
      assert.equal(fs.readFileSync(path.join(home, 'restarted-as'), 'utf8').trim(), program);

      // Installing the build again puts it back in place of the updated file.
      cmakeInstall(mockBuild, prefix);
      assert.ok(fs.readFileSync(program).equals(fs.readFileSync(path.join(mockBuild, 'morvi-overlay'))));
      assert.equal(fs.statSync(program).mode & 0o777, 0o755);
    } finally {
      await close();
      fs.rmSync(home, { recursive: true, force: true });
    }
  });

// The README's third command, as a player runs it: only where the build under
// test is the checkout's own, which it builds (already built: no work).
test('./dev install puts the program and its entry into the home folder\'s ~/.local',
  { skip: build === path.join(repo, 'build') ? false : 'the build under test is not this checkout\'s build folder' }, () => {
    const { home } = makeHome();
    try {
      const out = execFileSync(path.join(repo, 'dev'), ['install'], { env: { ...process.env, HOME: home }, encoding: 'utf8' });
      const program = path.join(home, '.local/bin/morvi-overlay');
      assert.ok(out.includes(`Installed ${program};`), out);
      assert.ok(fs.readFileSync(program).equals(fs.readFileSync(programPath())));
      assert.equal(readEntry(path.join(home, `.local/share/applications/${ID}.desktop`)).program, program);
      assert.ok(fs.existsSync(path.join(home, `.local/share/icons/hicolor/48x48/apps/${ID}.png`)));
      assert.ok(fs.existsSync(path.join(home, `.local/share/metainfo/${ID}.metainfo.xml`)));
    } finally {
      fs.rmSync(home, { recursive: true, force: true });
    }
  });

test('the web engine keeps its cache in the cache folder and its files in the data folder; an earlier layout moves on the first start', async () => {
  const data = '.local/share/com.morvi.overlay';
  const app = await startProgram({
    files: {
      [`${data}/webprofile/cache/mark`]: 'old cache',
      // An entry both caches have: the new one's stays, the old one is dropped.
      [`${data}/webprofile/cache/both`]: 'old',
      '.cache/com.morvi.overlay/webprofile/both': 'new',
      '.local/share/Halvane/QtWebEngine/morvi/user_prefs.json': '{"morvi_test_mark":1}',
      // Not the program's: it stays, and so does the folder that holds it.
      '.local/share/Halvane/keep-me': 'k',
    },
  });
  const home = app.home;
  try {
    await app.waitForPage('index.html');
    await app.evaluate('index.html', "localStorage.setItem('installTestMark', 'kept'), true");
    assert.equal((await app.quit()).code, 0);
    const at = (rel) => path.join(home, rel);
    assert.equal(fs.readFileSync(at('.cache/com.morvi.overlay/webprofile/mark'), 'utf8'), 'old cache');
    assert.ok(fs.existsSync(at('.cache/com.morvi.overlay/webprofile/Cache')), 'the engine caches in the cache folder');
    assert.equal(fs.readFileSync(at('.cache/com.morvi.overlay/webprofile/both'), 'utf8'), 'new');
    assert.ok(!fs.existsSync(at(`${data}/webprofile/cache`)));
    assert.match(fs.readFileSync(at(`${data}/QtWebEngine/morvi/user_prefs.json`), 'utf8'), /morvi_test_mark/);
    assert.deepEqual(fs.readdirSync(at('.local/share/Halvane')), ['keep-me']);
    assert.deepEqual(fs.readdirSync(at('.local/share')).sort(), ['Halvane', 'com.morvi.overlay']);
    assert.ok(fs.existsSync(at(`${data}/webprofile/Local Storage`)), 'the stored pages stay where they were');

    // The next start finds its stored data and no second folder appears.
    fs.rmSync(at('.local/share/Halvane'), { recursive: true });
    const again = await startProgram({ home: { home, runtime: path.join(home, '.run') } });
    try {
      await again.waitForPage('index.html');
      assert.equal(await again.evaluate('index.html', "localStorage.getItem('installTestMark')"), 'kept');
    } finally {
      await again.stop();
    }
    assert.deepEqual(fs.readdirSync(at('.local/share')), ['com.morvi.overlay']);
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

test('without a display it says why in one line and ends with an error', () => {
  let free = 900;
  while (fs.existsSync(`/tmp/.X11-unix/X${free}`)) free++;
  const { home } = makeHome();
  try {
    const cases = [
      [{}, /cannot start: DISPLAY is not set;/],
      [{ WAYLAND_DISPLAY: 'wayland-0' }, /cannot start: DISPLAY is not set;/],
      [{ DISPLAY: `:${free}` }, new RegExp(`cannot start: cannot open display ":${free}";`)],
    ];
    for (const [env, want] of cases) {
      const r = spawnSync(programPath(), [], {
        env: { PATH: process.env.PATH, HOME: home, XDG_RUNTIME_DIR: path.join(home, '.run'), ...env },
        encoding: 'utf8', timeout: 20000,
      });
      assert.equal(r.signal, null, JSON.stringify(env));
      assert.equal(r.status, 1, JSON.stringify(env) + r.stderr);
      const lines = r.stderr.trim().split('\n');
      assert.equal(lines.length, 1, r.stderr);
      assert.match(lines[0], want);
    }
  } finally {
    fs.rmSync(home, { recursive: true, force: true });
  }
});
