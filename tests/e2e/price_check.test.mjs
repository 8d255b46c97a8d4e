// The price check end to end: the real program, built against the loopback
// trade API, the stand-in game answering the copy keystroke, the evaluate
// hotkey pressed through XTest.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { sleep, until, xdotool } from './harness.mjs';
import { needsMockBuild, withPriceScene } from './price_scene.mjs';
import { texts } from '../pages/trade2-fixtures.mjs';

test('Alt+E over an item opens the price window beside the cursor with the listings and their median', needsMockBuild, async () => {
  await withPriceScene({ total: 15, item: texts.rare, game: { delayMs: 30 } }, async ({ app, game, mock }) => {

    xdotool(app.display, 'mousemove', '700', '300');
    await sleep(200);
    xdotool(app.display, 'key', 'alt+e');
    await game.waitFor((l) => 'copied' in l);
    await until('price window shown', async () =>
      (await app.evaluate('price.html', 'document.visibilityState')) === 'visible');
    const rows = await until('listings', async () => {
      const n = await app.evaluate('price.html', "document.querySelectorAll('.lrows .lrow').length");
      return n === 15 ? n : 0;
    });
    assert.equal(rows, 15);
    const median = await app.evaluate('price.html', "document.querySelector('.bar .median').textContent");
    assert.match(median, /8/);
    // Seller names from the trade API arrive as text.
    assert.match(await app.evaluate('price.html', "document.querySelector('.lrows').textContent"), /Satıcı1/);

    // The searches went through the rate-limited client with the product's user agent.
    assert.ok(mock.seen.some((r) => r.path.startsWith('/api/trade2/search/poe2/')));
    assert.ok(mock.seen.every((r) => /^MorviOverlay\/0\.1\.10 \(\+/.test(r.agent)));

    // Beside the cursor, inside the screen.
    const id = xdotool(app.display, 'search', '--onlyvisible', '--maxdepth', '1', '--name', '^Halvane Evaluate$').trim().split('\n')[0];
    const info = execFileSync('xwininfo', ['-display', app.display, '-id', id], { encoding: 'utf8' });
    const x = Number(info.match(/Absolute upper-left X:\s+(-?\d+)/)[1]);
    const w = Number(info.match(/Width:\s+(\d+)/)[1]);
    assert.ok(x >= 0 && x + w <= 1920, `inside the screen: x=${x} w=${w}`);
    assert.ok(Math.abs(x - 700) < 600, `near the cursor: x=${x}`);

    // Escape closes it and the game keeps the keyboard (held as long as a
    // finger holds it: the watcher looks at the keys every 25 ms).
    xdotool(app.display, 'keydown', 'Escape', 'sleep', '0.1', 'keyup', 'Escape');
    await until('price window hidden', async () =>
      (await app.evaluate('price.html', 'document.visibilityState')) === 'hidden');
    assert.equal(Number(xdotool(app.display, 'getwindowfocus').trim()), game.window);

    // The same item a second time still opens it.
    xdotool(app.display, 'key', 'alt+e');
    await until('price window shown again', async () =>
      (await app.evaluate('price.html', 'document.visibilityState')) === 'visible');

    // A click on the game, outside the window, closes it as well; one held
    // as a hand holds it, far from the window.
    const away = x > 800 ? 100 : 1500;
    xdotool(app.display, 'mousemove', String(away), '850', 'mousedown', '1', 'sleep', '0.12', 'mouseup', '1');
    await until('price window hidden by a click outside', async () =>
      (await app.evaluate('price.html', 'document.visibilityState')) === 'hidden');
    assert.equal(Number(xdotool(app.display, 'getwindowfocus').trim()), game.window);

    assert.deepEqual(await app.quit(), { code: 0, signal: null });
  });
});
