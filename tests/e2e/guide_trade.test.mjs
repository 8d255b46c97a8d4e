// The campaign guide and the trade window over the stand-in game, fed by the
// real client log in the private Steam tree.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { makeHome, startGame, startProgram, until, xdotool } from './harness.mjs';

const LOG = '.steam/steam/steamapps/common/Path of Exile 2/logs/Client.txt';
const line = (level, text) => `2026/12/26 13:00:00 1234567 cffb0734 [${level} Client 5432] ${text}\n`;
const info = (text) => line('INFO', text);
const debug = (text) => line('DEBUG', text);
const enter = (code, name, level) => debug(`Generating level ${level} area "${code}" with seed 1`) + info(`[SCENE] Set Source [${name}]`);

test('log lines move the guide from zone to zone and the home page act progress with it; a trade whisper gets a card whose Invite types into the game', async () => {
  const home = makeHome({ [LOG]: info('Connected to lon01.login.pathofexile.com in 31ms.') });
  const log = path.join(home.home, LOG);
  const app = await startProgram({ home });
  let game;
  try {
    await app.waitForPage('index.html');
    await app.waitForPage('overlay.html');
    await app.waitForPage('trade.html');
    game = await startGame(app.display, { x: 0, y: 0, width: 1280, height: 800 });
    await until('overlay shown', async () => (await app.evaluate('overlay.html', 'document.visibilityState')) === 'visible');
    const overlay = () => app.evaluate('overlay.html', "document.getElementById('content').innerText");
    const zone = () => app.evaluate('overlay.html', "(document.querySelector('.zone-name') || {}).textContent");
    // The log was found though it names no zone yet: the guide says so, not that it waits for the log.
    await until('log found', async () => (await overlay()) === 'Kampanyada bir bölgeye gir, rehber otomatik açılır.');

    fs.appendFileSync(log, info(': Vex (Mercenary) is now level 2') + enter('G1_1', 'The Riverbank', 1));
    await until('riverbank', async () => (await zone()) === 'The Riverbank');
    assert.match(await overlay(), /^ACT 1 · OGHAM\n1\/15\nThe Riverbank\n[^]*The Bloated Miller'ı öldür\n/);
    fs.appendFileSync(log, enter('G1_2', 'Clearfell', 2));
    await until('clearfell', async () => (await zone()) === 'Clearfell');
    assert.match(await overlay(), /^ACT 1 · OGHAM\n2\/15\nClearfell\n[^]*Beira of the Rotten Pack'i öldür/);
    assert.equal(await app.evaluate('overlay.html', "document.getElementById('char').textContent"), 'Vex · Lv 2');
    // The home page reads the record the overlay keeps; the next state shows both zones.
    fs.appendFileSync(log, info(': Vex (Mercenary) is now level 3'));
    await until('home act progress', async () =>
      (await app.evaluate('index.html', "document.getElementById('h-act-count').textContent")) === '2 / 15');

    // A map turns the guide off and the overlay goes away; a campaign zone brings it back.
    fs.appendFileSync(log, enter('MapBluff', 'Bluff', 65));
    await until('overlay hidden in a map', async () => (await app.evaluate('overlay.html', 'document.visibilityState')) === 'hidden');
    fs.appendFileSync(log, enter('G1_3', 'Mud Burrow', 3));
    await until('overlay back', async () => (await app.evaluate('overlay.html', 'document.visibilityState')) === 'visible');

    assert.equal(await app.evaluate('trade.html', 'document.visibilityState'), 'hidden');
    fs.appendFileSync(log, info('@From Zrax: Hi, I would like to buy your Ember Band listed for 5 divine in Standard (stash tab "~b/o"; position: left 3, top 7)'));
    await until('trade window shown', async () => (await app.evaluate('trade.html', 'document.visibilityState')) === 'visible');
    assert.equal(await app.evaluate('trade.html', "document.querySelector('.card .buyer').textContent"), 'Zrax');

    // A real click on Invite: the window does not take the focus, the line goes to the game.
    const id = xdotool(app.display, 'search', '--maxdepth', '1', '--name', '^Halvane Trade$').trim().split('\n')[0];
    const geo = xdotool(app.display, 'getwindowgeometry', id);
    const [, wx, wy] = /Position: (\d+),(\d+)/.exec(geo).map(Number);
    const b = await app.evaluate('trade.html',
      "(() => { const r = document.querySelector('[data-reply=invite]').getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2, s: devicePixelRatio }; })()");
    xdotool(app.display, 'mousemove', String(Math.round(wx + b.x * b.s)), String(Math.round(wy + b.y * b.s)), 'click', '1');
    await game.waitFor(() => game.typed() === '\n/invite Zrax\n');
    await until('invite marked', async () => app.evaluate('trade.html', "document.querySelector('[data-reply=invite]').classList.contains('sent')"));
    assert.equal(Number(xdotool(app.display, 'getwindowfocus').trim()), game.window);

    // Dismissing the last card hides the window again.
    await app.evaluate('trade.html', "document.querySelector('[data-dismiss]').click(), true");
    await until('trade window hidden', async () => (await app.evaluate('trade.html', 'document.visibilityState')) === 'hidden');
    assert.deepEqual(await app.quit(), { code: 0, signal: null });
  } finally {
    if (game) game.stop();
    await app.stop();
  }
});
