// Hotkeys pressed the way a hand presses them: held for 100–200 ms. While a
// grabbed key is down the program holds the keyboard, so anything it types
// must wait for that key to come up.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sleep, startGame, startProgram, until, xdotool } from './harness.mjs';
import { gameInFront, needsMockBuild, withPriceScene } from './price_scene.mjs';
import { texts } from '../pages/trade2-fixtures.mjs';

test('F5 held for 150 ms types /hideout into the game', async () => {
  const app = await startProgram();
  let game;
  try {
    await app.waitForPage('index.html');
    await app.waitForPage('overlay.html');
    game = await startGame(app.display, { width: 1280, height: 800 });
    await gameInFront(app, game);
    for (const holdMs of [150, 100, 200]) {
      const before = game.typed();
      xdotool(app.display, 'keydown', 'F5', 'sleep', String(holdMs / 1000), 'keyup', 'F5');
      await game.waitFor(() => game.typed() === `${before}\n/hideout\n`, 5000);
    }
    // Nothing typed came back to the program as a second line.
    await sleep(300);
    assert.equal(game.typed(), '\n/hideout\n'.repeat(3));
    assert.deepEqual(await app.quit(), { code: 0, signal: null });
  } finally {
    if (game) game.stop();
    await app.stop();
  }
});

test('Alt+E held by hand sends the advanced copy, and the price window shows the tiers', needsMockBuild, async () => {
  await withPriceScene({ total: 3, item: texts.rare, advanced: texts.advanced }, async ({ app, game }) => {
    xdotool(app.display, 'mousemove', '700', '300');
    xdotool(app.display, 'keydown', 'alt', 'keydown', 'e', 'sleep', '0.15', 'keyup', 'e', 'sleep', '0.05', 'keyup', 'alt');
    const copy = await game.waitFor((l) => l.key === 'c');
    assert.deepEqual([copy.ctrl, copy.alt], [true, true]);
    await until('price window shown', async () =>
      (await app.evaluate('price.html', 'document.visibilityState')) === 'visible');
    const tiers = await until('tiers', async () => {
      const t = await app.evaluate('price.html',
        "[...document.querySelectorAll('.tier')].map((e) => e.textContent).filter(Boolean)");
      return t.includes('P2') ? t : null;
    });
    assert.ok(tiers.includes('S1'), JSON.stringify(tiers));
    assert.match(await app.evaluate('price.html', 'document.body.textContent'), /prefix|önek/i);
    assert.deepEqual(await app.quit(), { code: 0, signal: null });
  });
});

test('typing in the price window stays in it, and closing it gives the game the keyboard back', needsMockBuild, async () => {
  await withPriceScene({ total: 3, item: texts.rare }, async ({ app, game }) => {
    xdotool(app.display, 'mousemove', '700', '300');
    xdotool(app.display, 'keydown', 'alt', 'keydown', 'e', 'sleep', '0.12', 'keyup', 'e', 'keyup', 'alt');
    await until('price window shown', async () =>
      (await app.evaluate('price.html', 'document.visibilityState')) === 'visible');
    const field = await until('a minimum field', async () => app.evaluate('price.html', `(() => {
      const f = document.querySelector('.row.mod input.num');
      if (!f) return null;
      const r = f.getBoundingClientRect();
      return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
    })()`));
    const id = xdotool(app.display, 'search', '--onlyvisible', '--maxdepth', '1', '--name', '^Halvane Evaluate$').trim().split('\n')[0];
    const geo = xdotool(app.display, 'getwindowgeometry', '--shell', id);
    const wx = Number(geo.match(/X=(-?\d+)/)[1]), wy = Number(geo.match(/Y=(-?\d+)/)[1]);
    const keysBefore = game.lines.filter((l) => 'key' in l).length;

    xdotool(app.display, 'mousemove', String(wx + field.x), String(wy + field.y), 'mousedown', '1', 'sleep', '0.1', 'mouseup', '1');
    await until('the price window has the keyboard', async () =>
      Number(xdotool(app.display, 'getwindowfocus').trim()) !== game.window);
    // The field holds the item's own roll: select it, then type over it.
    xdotool(app.display, 'keydown', 'ctrl', 'keydown', 'a', 'sleep', '0.1', 'keyup', 'a', 'keyup', 'ctrl');
    for (const key of ['2', '8', 'Return']) xdotool(app.display, 'keydown', key, 'sleep', '0.12', 'keyup', key);
    await until('the field holds 28', async () =>
      (await app.evaluate('price.html', "document.querySelector('.row.mod input.num').value")) === '28');
    await sleep(300);
    assert.equal(game.lines.filter((l) => 'key' in l).length, keysBefore, 'the game received no key');
    assert.equal(await app.evaluate('price.html', 'document.visibilityState'), 'visible');

    // Escape closes it; the game has the keyboard again.
    xdotool(app.display, 'keydown', 'Escape', 'sleep', '0.1', 'keyup', 'Escape');
    await until('price window hidden', async () =>
      (await app.evaluate('price.html', 'document.visibilityState')) === 'hidden');
    await until('the game has the keyboard', async () =>
      Number(xdotool(app.display, 'getwindowfocus').trim()) === game.window);
    assert.deepEqual(await app.quit(), { code: 0, signal: null });
  });
});
