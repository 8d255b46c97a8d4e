import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sleep, startGame, startProgram, until, xdotool } from './harness.mjs';



test('over the game: the overlay shows without taking the focus, chat lines are typed into the game, clicks pass through while locked, and it hides when the game goes behind', async () => {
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

    // The overlay and the windows made at set-up never take the focus.
    for (const title of ['Halvane - Guide', 'Halvane Trade', 'Halvane Evaluate', 'Halvane Toast']) {
      const ids = xdotool(app.display, 'search', '--maxdepth', '1', '--name', `^${title}$`).trim().split('\n');
      const hints = ids.map((id) => app.xprop(['-id', id, 'WM_HINTS'])).join('\n');
      assert.match(hints, /Client accepts input or input focus: False/, title);
    }

    // A chat line from the trade window is typed into the game as it stands.
    const line = '@Gökçe_Şahin Привет, ğüşıöç İ — 5 exalted?';
    assert.deepEqual(await app.invoke('trade.html', 'send_chat', { text: line }), { ok: true, value: null });
    await game.waitFor(() => game.typed() === `\n${line}\n`);
    assert.deepEqual(await app.invoke('trade.html', 'send_chat', { text: '/kick a b' }), { ok: false, value: 'not_allowed' });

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

test('the game minimised (unmapped) is not in front: the overlay hides and the hotkeys are let go, until it comes back', async () => {
  const app = await startProgram();
  let game;
  try {
    await app.waitForPage('index.html');
    await app.waitForPage('overlay.html');
    game = await startGame(app.display);
    const overlayState = () => app.evaluate('overlay.html', 'document.visibilityState');
    await until('overlay over the game', async () => (await overlayState()) === 'visible');
    game.send('unmap');
    await game.waitFor((l) => 'unmapped' in l);
    // With no window manager the desktop then reports no active window.
    await until('overlay hidden', async () => (await overlayState()) === 'hidden');
    assert.equal(await app.evaluate('index.html', "document.getElementById('pill-game').classList.contains('on')"), false);
    // Back on screen: in front again, and its hotkeys with it.
    game.send('map');
    await until('overlay back over the game', async () => (await overlayState()) === 'visible');
    xdotool(app.display, 'keydown', 'F5', 'sleep', '0.15', 'keyup', 'F5');
    await game.waitFor(() => game.typed().includes('/hideout'), 5000);
    assert.deepEqual(await app.quit(), { code: 0, signal: null });
  } finally {
    if (game) game.stop();
    await app.stop();
  }
});
