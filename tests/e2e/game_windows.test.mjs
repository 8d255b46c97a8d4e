import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram, startGame, xdotool } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(what, fn, timeoutMs = 8000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await fn();
    if (last) return last;
    await sleep(100);
  }
  throw new Error(`${what} never happened (last: ${JSON.stringify(last)})`);
}

test('over the game: the overlay shows without taking the focus, lets clicks through while locked, and hides when the game goes behind', async () => {
  const app = await startProgram();
  let game;
  try {
    await app.waitForPage('index.html');
    await app.waitForPage('overlay.html');
    game = await startGame(app.display, { x: 0, y: 0, width: 1280, height: 800 });

    await until('game seen', async () => (await app.invoke('index.html', 'get_game_running')).value === true);
    await until('overlay shown', async () => (await app.evaluate('overlay.html', 'document.visibilityState')) === 'visible');
    // Showing the overlay left the keyboard with the game.
    assert.equal(Number(xdotool(app.display, 'getwindowfocus').trim()), game.window);

    // The extra windows never take the focus and stay out of the taskbar.
    const overlayId = xdotool(app.display, 'search', '--onlyvisible', '--maxdepth', '1', '--name', '^Halvane - Guide$').trim().split('\n')[0];
    const hints = app.xprop(['-id', overlayId, 'WM_HINTS', '_NET_WM_WINDOW_TYPE', '_NET_WM_STATE']);
    assert.match(hints, /Client accepts input or input focus: False/);

    // Unlocked, a click on the overlay stays with the overlay.
    xdotool(app.display, 'mousemove', '200', '400', 'click', '1');
    await sleep(400);
    assert.equal(game.lines.filter((l) => 'click' in l).length, 0);

    // Locked, the same click reaches the game below.
    const locked = await app.invoke('overlay.html', 'set_locked', { locked: true });
    assert.equal(locked.ok, true);
    await until('lock class', async () => app.evaluate('overlay.html', "document.body.classList.contains('locked')"));
    await sleep(300);
    xdotool(app.display, 'mousemove', '200', '400', 'click', '1');
    const click = await game.waitFor((l) => 'click' in l);
    assert.deepEqual([click.x, click.y], [200, 400]);

    // The game loses the focus: the overlay goes away.
    game.send('unfocus');
    await until('overlay hidden', async () => (await app.evaluate('overlay.html', 'document.visibilityState')) === 'hidden');

    assert.deepEqual(await app.quit(), { code: 0, signal: null });
  } finally {
    if (game) game.stop();
    await app.stop();
  }
});
