import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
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

test('without a tray: closing the main window minimises it so it can come back', async () => {
  const app = await startProgram();
  try {
    await app.waitForPage('index.html');
    const main = xdotool(app.display, 'search', '--onlyvisible', '--maxdepth', '1', '--name', '^Halvane$').trim().split('\n')[0];
    requestClose(app.display, main);
    await sleep(800);
    // Minimised, not hidden: the window stays mapped, so the taskbar (or,
    // with no window manager at all, the screen) still shows it.
    const info = execFileSync('xwininfo', ['-display', app.display, '-id', main], { encoding: 'utf8' });
    assert.match(info, /Map State: IsViewable/);
    assert.deepEqual(await app.quit(), { code: 0, signal: null });
  } finally {
    await app.stop();
  }
});
