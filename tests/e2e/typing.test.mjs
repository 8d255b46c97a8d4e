// Chat lines typed into the game as they stand: into a game that gets to its
// events late, and under weston's XWayland with a layout of the player's that
// is not the X server's own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { desktopAvailable, startDesktop } from './desktops.mjs';
import { startGame, startProgram, until, xdotool } from './harness.mjs';

const whenInstalled = (name) => (desktopAvailable(name) ? {} : { skip: `${name} is not installed` });

async function sendChat(app, text) {
  assert.deepEqual(await app.invoke('trade.html', 'send_chat', { text }), { ok: true, value: null }, text);
}

test('letters off the key map reach a game that reads its events late, also when the next line comes first', async () => {
  const app = await startProgram();
  let game;
  try {
    await app.waitForPage('trade.html');
    await app.waitForPage('overlay.html');
    const keymap = () => execFileSync('xmodmap', ['-display', app.display, '-pke'], { encoding: 'utf8' });
    const before = keymap();
    game = await startGame(app.display, { env: { TEST_GAME_READ_LATE_MS: '400' } });
    await until('overlay over the game', async () =>
      (await app.evaluate('overlay.html', 'document.visibilityState')) === 'visible');
    const lines = ['@Gökçe_Şahin şimdi geliyorum, ığdır çok güzel', '@Gökçe_Şahin İyi oyunlar ĞÜŞÇÖ, görüşürüz'];
    for (const line of lines) await sendChat(app, line);
    const whole = lines.map((l) => `\n${l}\n`).join('');
    await game.waitFor(() => game.typed().length >= whole.length, 8000);
    assert.equal(game.typed(), whole);
    assert.deepEqual(await app.quit(), { code: 0, signal: null });
    // The keys lent to those letters went back with the program.
    assert.equal(keymap(), before);
  } finally {
    if (game) game.stop();
    await app.stop();
  }
});

// Weston nested in an Xvfb whose keyboard has the given layout (setxkbmap's
// arguments): weston gives that layout to its XWayland's keyboard, while the
// keys the program synthesises are read with XWayland's own (US) map.
const startWeston = (layout) => startDesktop('weston', { layout });

// The program and the stand-in game on weston's XWayland; the game asks for
// full screen and the compositor gives it the focus.
async function gameOnWeston(desk) {
  const app = await startProgram({ display: desk.display });
  let game;
  try {
    await app.waitForPage('trade.html');
    await app.waitForPage('overlay.html');
    game = await startGame(desk.display, { width: 1280, height: 800, env: { TEST_GAME_FULLSCREEN: '1' } });
    await until('the game has the keyboard', () => Number(xdotool(desk.display, 'getwindowfocus').trim()) === game.window);
    await until('overlay over the game', async () =>
      (await app.evaluate('overlay.html', 'document.visibilityState')) === 'visible');
    // The player's keyboard is the outer server's: weston hands its keys on.
    xdotool(desk.screen, 'mousemove', '640', '400');
    return { app, game };
  } catch (e) {
    if (game) game.stop();
    await app.stop();
    throw e;
  }
}

test("under weston's XWayland with a Turkish layout, F5 and chat lines reach the game as they do on X11", whenInstalled('weston'), async () => {
  const desk = await startWeston(['tr']);
  let app;
  let game;
  try {
    ({ app, game } = await gameOnWeston(desk));
    for (const holdMs of [150, 100]) {
      const before = game.typed();
      xdotool(desk.screen, 'keydown', 'F5', 'sleep', String(holdMs / 1000), 'keyup', 'F5');
      await game.waitFor(() => game.typed().length >= before.length + 10, 5000);
      assert.equal(game.typed().slice(before.length), '\n/hideout\n');
    }
    const before = game.typed();
    const line = '@Gökçe_Şahin ığdır İyi oyunlar, 5 exalted? ~/|"<>';
    await sendChat(app, line);
    await game.waitFor(() => game.typed().length >= before.length + line.length + 2);
    assert.equal(game.typed().slice(before.length), `\n${line}\n`);
    assert.deepEqual(await app.quit(), { code: 0, signal: null });
  } finally {
    if (game) game.stop();
    if (app) await app.stop();
    desk.stop();
  }
});

test("under weston's XWayland with a Dvorak layout, Alt+E sends the game Ctrl+Alt+C", whenInstalled('weston'), async () => {
  const desk = await startWeston(['-layout', 'us', '-variant', 'dvorak']);
  let app;
  let game;
  try {
    ({ app, game } = await gameOnWeston(desk));
    // The player's E: on a Dvorak keyboard the key that is D on a US one.
    xdotool(desk.screen, 'keydown', 'alt', 'keydown', 'e', 'sleep', '0.12', 'keyup', 'e', 'sleep', '0.05', 'keyup', 'alt');
    const copy = await game.waitFor((l) => l.ctrl, 5000);
    assert.deepEqual([copy.key, copy.ctrl, copy.alt], ['c', true, true]);
    assert.deepEqual(await app.quit(), { code: 0, signal: null });
  } finally {
    if (game) game.stop();
    if (app) await app.stop();
    desk.stop();
  }
});
