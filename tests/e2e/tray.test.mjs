import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { requestClose, sleep, startProgram, startTrayHost, startXvfb, until, xdotool } from './harness.mjs';


async function mainVisible(app) {
  return app.evaluate('index.html', 'document.visibilityState');
}


test('with a tray: closing hides the main window, a left click brings it back, quit ends with 0', async () => {
  const x = await startXvfb();
  const tray = await startTrayHost(x.display);
  const app = await startProgram({ display: x.display });
  try {
    await app.waitForPage('index.html');
    const icon = await tray.waitFor((l) => 'docked' in l);
    const main = xdotool(x.display, 'search', '--onlyvisible', '--maxdepth', '1', '--name', '^Halvane$').trim().split('\n')[0];

    requestClose(x.display, main);
    await until('main hidden', async () => (await mainVisible(app)) === 'hidden');

    // A right click opens the menu and does not bring the window back.
    xdotool(x.display, 'mousemove', String(icon.x), String(icon.y), 'click', '3');
    await sleep(700);
    assert.equal(await mainVisible(app), 'hidden');
    xdotool(x.display, 'key', 'Escape');
    await sleep(300);

    xdotool(x.display, 'mousemove', String(icon.x), String(icon.y), 'click', '1');
    await until('main shown', async () => (await mainVisible(app)) === 'visible');

    // The menu's second item quits.
    xdotool(x.display, 'mousemove', String(icon.x), String(icon.y), 'click', '3');
    await sleep(700);
    xdotool(x.display, 'key', 'Down', 'Down', 'Return');
    const r = await Promise.race([app.exited, sleep(8000).then(() => null)]);
    assert.deepEqual(r, { code: 0, signal: null });
  } finally {
    tray.stop();
    await app.stop();
    x.stop();
  }
});

test('without a tray: the window manager\'s close and the title bar\'s close button end the program', async () => {
  for (const how of ['window manager', 'title bar']) {
    const app = await startProgram();
    try {
      await app.waitForPage('index.html');
      if (how === 'window manager') {
        const main = xdotool(app.display, 'search', '--onlyvisible', '--maxdepth', '1', '--name', '^Halvane$').trim().split('\n')[0];
        requestClose(app.display, main);
      } else {
        await app.evaluate('index.html', "document.getElementById('win-close').click(), true");
      }
      const r = await Promise.race([app.exited, sleep(8000).then(() => null)]);
      assert.deepEqual(r, { code: 0, signal: null }, how);
    } finally {
      await app.stop();
    }
  }
});

test('a second start brings the running main window forward and ends', async () => {
  const app = await startProgram();
  let second;
  try {
    await app.waitForPage('index.html');
    await app.evaluate('index.html', "import('/assets/bridge.js').then((m) => m.windowOp('hide')).then(() => true)");
    await until('main hidden', async () => (await mainVisible(app)) === 'hidden');
    const windows = () => xdotool(app.display, 'search', '--name', '^Halvane').trim().split('\n').length;
    const before = windows();
    second = await startProgram({ display: app.display, home: { home: app.home, runtime: path.join(app.home, '.run') } });
    const r = await Promise.race([second.exited, sleep(10000).then(() => null)]);
    assert.deepEqual(r, { code: 0, signal: null }, 'the second copy ends');
    await until('main shown again', async () => (await mainVisible(app)) === 'visible');
    // No second set of windows (no second overlay over the game).
    assert.equal(windows(), before);
    assert.deepEqual(await app.quit(), { code: 0, signal: null });
  } finally {
    if (second) await second.stop();
    await app.stop();
  }
});

test('a tray that comes after the start gets the icon and closing hides to it; once it is gone again closing quits', async () => {
  const app = await startProgram();
  let tray;
  try {
    await app.waitForPage('index.html');
    // Set-up has run (it made the trade window) and found no tray.
    await app.waitForPage('trade.html');
    await sleep(300);
    tray = await startTrayHost(app.display);
    const icon = await tray.waitFor((l) => 'docked' in l);
    const main = xdotool(app.display, 'search', '--onlyvisible', '--maxdepth', '1', '--name', '^Halvane$').trim().split('\n')[0];
    requestClose(app.display, main);
    await until('main hidden', async () => (await mainVisible(app)) === 'hidden');
    xdotool(app.display, 'mousemove', String(icon.x), String(icon.y), 'click', '1');
    await until('main shown', async () => (await mainVisible(app)) === 'visible');

    // The panel goes away: nothing could bring a hidden window back.
    tray.stop();
    await sleep(800);
    requestClose(app.display, main);
    const r = await Promise.race([app.exited, sleep(8000).then(() => null)]);
    assert.deepEqual(r, { code: 0, signal: null });
  } finally {
    if (tray) tray.stop();
    await app.stop();
  }
});
