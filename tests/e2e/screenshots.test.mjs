// The screenshot key over the stand-in game, the files it writes into the
// private home's Pictures folder, and the screenshots page working on them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { spawn } from 'node:child_process';
import { makeHome, sleep, startGame, startProgram, startXvfb, until, xdotool } from './harness.mjs';

const LOG = '.steam/steam/steamapps/common/Path of Exile 2/logs/Client.txt';
const line = (level, text) => `2026/12/26 13:00:00 1234567 cffb0734 [${level} Client 5432] ${text}\n`;
const info = (text) => line('INFO', text);
const enter = (code, name, level) => line('DEBUG', `Generating level ${level} area "${code}" with seed 1`) +
  info(`[SCENE] Set Source [${name}]`);

const build = process.env.MORVI_BUILD || path.resolve('build');
const size = (file) => execFileSync('identify', ['-format', '%w %h', file], { encoding: 'utf8' });
const rgb = (file) => execFileSync('convert', [file, '-depth', '8', 'rgb:-'], { maxBuffer: 64 << 20 });
const pixel = (file, x, y) => execFileSync('convert', [file, '-format', `%[pixel:p{${x},${y}}]`, 'info:'], { encoding: 'utf8' });

test('F6 held in the game writes picture, thumbnail and sidecar; the page shows the shot, copies it for another program and deletes it', async () => {
  const home = makeHome({ [LOG]: info('Connected to lon01.login.pathofexile.com in 31ms.') });
  const shots = path.join(home.home, 'Pictures', 'Morvi Overlay');
  const app = await startProgram({ home });
  const pasted = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'morvi-paste-')), 'pasted.png');
  let game;
  try {
    await app.waitForPage('index.html');
    await app.waitForPage('overlay.html');
    await app.waitForPage('toast.html');
    game = await startGame(app.display, { x: 0, y: 0, width: 1280, height: 800 });
    await until('overlay over the game', async () => (await app.evaluate('overlay.html', 'document.visibilityState')) === 'visible');
    fs.appendFileSync(path.join(home.home, LOG), info(': Şölen (Monk) is now level 12') + enter('G1_1', 'The Riverbank', 1));
    await until('game state', async () => {
      const r = await app.invoke('overlay.html', 'get_state');
      return r.ok && r.value.zone_name === 'The Riverbank' && r.value.char_name === 'Şölen';
    });

    xdotool(app.display, 'keydown', 'F6', 'sleep', '0.15', 'keyup', 'F6');
    const name = await until('screenshot written', () => {
      const files = fs.existsSync(shots) ? fs.readdirSync(shots) : [];
      const n = files.find((f) => f.endsWith('.json'));
      return n && n.slice(0, -5);
    });
    assert.match(name, /^\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d$/);
    assert.deepEqual(fs.readdirSync(shots).sort(), [`${name}.json`, `${name}.png`, `${name}.thumb.png`]);
    const picture = path.join(shots, `${name}.png`);
    assert.equal(size(picture), '1280 800');
    assert.equal(size(path.join(shots, `${name}.thumb.png`)), '360 225');
    // The game's own colour where nothing of ours lies over it.
    assert.equal(pixel(picture, 1275, 795), 'srgb(32,32,32)');
    assert.deepEqual(JSON.parse(fs.readFileSync(path.join(shots, `${name}.json`), 'utf8')),
      { zone: 'The Riverbank', zone_level: 1, char_name: 'Şölen', char_class: 'Monk', char_level: 12, width: 1280, height: 800 });
    // The toast (in the default language) with the zone and the character.
    await until('toast', async () => (await app.evaluate('toast.html', 'document.body.innerText'))
      .includes('Ekran görüntüsü kaydedildi\nThe Riverbank · Şölen'));

    // The page lists it with its thumbnail.
    await app.evaluate('index.html', "document.querySelector('.nav[data-page=shots]').click(), true");
    await until('card with thumbnail', () => app.evaluate('index.html',
      "(() => { const i = document.querySelector('.shot-card img[src^=\"data:image/png;base64,\"]'); return Boolean(i && i.naturalWidth === 360); })()"));
    assert.equal(await app.evaluate('index.html', "document.querySelector('.shot-card .shot-title').textContent"), 'The Riverbank · Sv. 1');
    assert.equal(await app.evaluate('index.html', "document.querySelector('.shot-card').dataset.name"), name);

    // Copy, then another program pastes the same picture as image/png.
    await app.evaluate('index.html', "document.querySelector('.shot-card [data-act=copy]').click(), true");
    await until('copied toast', async () =>
      (await app.evaluate('index.html', "document.getElementById('sh-toast').textContent")) === 'Görüntü panoya kopyalandı');
    execFileSync(path.join(build, 'tests', 'test_paste'), ['image/png', pasted], { env: { ...process.env, DISPLAY: app.display } });
    assert.equal(size(pasted), '1280 800');
    assert.ok(rgb(pasted).equals(rgb(picture)), 'the pasted picture is the saved one');

    // Two clicks delete all three files.
    for (let i = 0; i < 2; i++) await app.evaluate('index.html', "document.querySelector('.shot-card [data-act=delete]').click(), true");
    await until('empty page', () => app.evaluate('index.html', "Boolean(document.querySelector('#sh-grid .empty-row'))"));
    assert.deepEqual(fs.readdirSync(shots), []);
    assert.deepEqual(await app.quit(), { code: 0, signal: null });
  } finally {
    if (game) game.stop();
    await app.stop();
    fs.rmSync(path.dirname(pasted), { recursive: true, force: true });
  }
});

// Whether each pixel differs from the stand-in game's own colour, and how
// many pixels two pictures of the same size do not share.
function foreign(buf) {
  let n = 0;
  for (let i = 0; i < buf.length; i += 3) if (buf[i] !== 32 || buf[i + 1] !== 32 || buf[i + 2] !== 32) n += 1;
  return n;
}
function differing(a, b) {
  let n = 0;
  for (let i = 0; i < a.length; i += 3) if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) n += 1;
  return n;
}

test('where the desktop composites windows, a shot is still what the player sees over the game: the guide in, our toast out', async () => {
  const xvfb = await startXvfb();
  // Automatic redirection: every window has a picture of its own, which is
  // what a grab of the game window alone would give.
  const compositor = spawn('xcompmgr', ['-a'], { env: { ...process.env, DISPLAY: xvfb.display }, stdio: 'ignore' });
  const home = makeHome({ [LOG]: info('Connected to lon01.login.pathofexile.com in 31ms.') });
  const shots = path.join(home.home, 'Pictures', 'Morvi Overlay');
  const app = await startProgram({ home, display: xvfb.display });
  let game;
  try {
    await app.waitForPage('index.html');
    await app.waitForPage('toast.html');
    game = await startGame(app.display, { x: 0, y: 0, width: 1280, height: 800 });
    await until('overlay over the game', async () => (await app.evaluate('overlay.html', 'document.visibilityState')) === 'visible');
    fs.appendFileSync(path.join(home.home, LOG), info(': Vex (Monk) is now level 3') + enter('G1_1', 'The Riverbank', 1));
    await until('guide shown', async () => (await app.evaluate('overlay.html', 'document.body.innerText')).includes('Riverbank'));
    await sleep(500);

    const pictures = () => (fs.existsSync(shots) ? fs.readdirSync(shots).filter((f) => /\d\.png$/.test(f)).sort() : []);
    xdotool(app.display, 'keydown', 'F6', 'sleep', '0.15', 'keyup', 'F6');
    const first = await until('first shot', () => pictures()[0]);
    await until('toast shown', async () => (await app.evaluate('toast.html', 'document.body.innerText')).includes('The Riverbank'));
    await sleep(300);
    // The second press while the first shot's toast is still up.
    xdotool(app.display, 'keydown', 'F6', 'sleep', '0.15', 'keyup', 'F6');
    const second = await until('second shot', () => pictures()[1]);

    const a = rgb(path.join(shots, first));
    const b = rgb(path.join(shots, second));
    assert.equal(size(path.join(shots, second)), '1280 800');
    // The guide lies over the game in the picture, as on the screen.
    assert.ok(foreign(a) > 2000, `overlay pixels in the shot: ${foreign(a)}`);
    // And the toast of the first shot is not in the second.
    assert.ok(differing(a, b) < 500, `pixels that differ between the shots: ${differing(a, b)}`);
    assert.deepEqual(await app.quit(), { code: 0, signal: null });
  } finally {
    if (game) game.stop();
    await app.stop();
    compositor.kill('SIGKILL');
    xvfb.stop();
    fs.rmSync(home.home, { recursive: true, force: true });
  }
});
