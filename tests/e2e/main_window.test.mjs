// The main window fed by the real client log, and notes kept across a restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { makeHome, sleep, startGame, startProgram, until, xdotool } from './harness.mjs';

const LOG = '.steam/steam/steamapps/common/Path of Exile 2/logs/Client.txt';


function stamp(offsetSeconds = 0) {
  const d = new Date(Date.now() + offsetSeconds * 1000);
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}/${p(d.getMonth() + 1)}/${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
}
const info = (text) => `${stamp()} 1234567 cffb0734 [INFO Client 5432] ${text}\n`;
const debug = (text) => `${stamp()} 1234567 cffb0734 [DEBUG Client 5432] ${text}\n`;

test('log lines reach the session tracker and the zone history; notes survive a restart', async () => {
  const home = makeHome({ [LOG]: info('Connected to lon01.login.pathofexile.com in 31ms.') });
  const log = path.join(home.home, LOG);
  try {
    let app = await startProgram({ home });
    try {
      await app.waitForPage('index.html');
      // The log was found in the Steam folder.
      await until('log path shown', async () =>
        (await app.evaluate('index.html', 'document.body.textContent')).includes('Client.txt'));
      await app.evaluate('index.html', "document.querySelector('[data-page=session]').click(), true");
      await sleep(600);

      fs.appendFileSync(log, debug('Generating level 1 area "G1_1" with seed 4242'));
      fs.appendFileSync(log, info('[SCENE] Set Source [Clearfell]'));
      fs.appendFileSync(log, info(': Vex (Mercenary) is now level 2'));
      fs.appendFileSync(log, info(': Vex has been slain.'));
      fs.appendFileSync(log, info('@From <b>Kötü</b>: <img src=x onerror=alert(1)> Generating level 9 area "X"'));
      fs.appendFileSync(log, debug('Generating level 3 area "G1_2" with seed 777'));
      fs.appendFileSync(log, info('[SCENE] Set Source [Mud Burrow]'));

      await until('a death counted', async () =>
        (await app.evaluate('index.html', "document.getElementById('s-deaths').textContent")) === '1');
      await app.evaluate('index.html', "document.querySelector('[data-page=zones]').click(), true");
      const zones = await until('zones listed', async () => {
        const t = await app.evaluate('index.html', "document.getElementById('zh-list').textContent");
        return t.includes('Clearfell') ? t : '';
      });
      assert.ok(!zones.includes('<img'), 'no markup from the log');
      assert.equal(await app.evaluate('index.html', "document.querySelectorAll('#zh-list img').length"), 0);
      // The whisper's body did not move the game anywhere.
      // (The log is read in steps: the last lines may come a tick later.)
      const zone = await until('last zone read', async () => {
        const z = (await app.invoke('overlay.html', 'get_state')).value.zone;
        return z === 'G1_2' || z === 'X' ? z : '';
      });
      assert.equal(zone, 'G1_2');
      app.screenshot('/tmp/e2e-zones.png');
      // The overlay window's progress reaches home when it is stored, not
      // at the next log line.
      await app.evaluate('overlay.html', "(localStorage.setItem('progress:Vex', JSON.stringify({ visited: { G1_1: true, G1_2: true, G1_3: true, G1_4: true, G1_5: true } })), true)");
      await until('home follows the stored progress', async () =>
        (await app.evaluate('index.html', "document.getElementById('h-act-count').textContent")) === '5 / 15');

      // A note typed with the keyboard.
      await app.evaluate('index.html', "document.querySelector('[data-page=notes]').click(), true");
      await app.evaluate('index.html', "document.getElementById('nt-new').click(), true");
      await until('editor open', async () =>
        app.evaluate('index.html', "!!document.getElementById('nt-body') && document.getElementById('nt-body').offsetParent !== null"));
      await app.evaluate('index.html', "document.getElementById('nt-body').focus(), true");
      xdotool(app.display, 'type', '--delay', '20', 'Ziggurat: north gate, 3 keys');
      await until('typed', async () =>
        (await app.evaluate('index.html', "document.getElementById('nt-body').value")) === 'Ziggurat: north gate, 3 keys' );
      // A zone entered just before: its history entry waits for a save delay.
      fs.appendFileSync(log, debug('Generating level 4 area "G1_3" with seed 99'));
      await until('zone seen', async () =>
        (await app.evaluate('index.html', "import('/assets/main/state.js').then((m) => m.shell.game && m.shell.game.zone)")) === 'G1_3');
      // Quit at once: the pending edit and the zone are saved on the way out.
      assert.deepEqual(await app.quit(), { code: 0, signal: null });
    } finally {
      await app.stop();
    }
    const data = path.join(home.home, '.local/share/com.morvi.overlay');
    const stored = JSON.parse(fs.readFileSync(path.join(data, 'notes.json'), 'utf8'));
    assert.ok(JSON.stringify(stored).includes('Ziggurat: north gate, 3 keys'));
    const zonesDoc = JSON.parse(fs.readFileSync(path.join(data, 'zones.json'), 'utf8'));
    assert.ok(zonesDoc.entries.some((e) => e.code === 'G1_3'), 'the last zone is kept');

    app = await startProgram({ home });
    try {
      await app.waitForPage('index.html');
      await app.evaluate('index.html', "document.querySelector('[data-page=notes]').click(), true");
      await until('note listed after the restart', async () =>
        (await app.evaluate('index.html', "document.getElementById('page-notes') ? document.getElementById('page-notes').textContent : document.body.textContent")).includes('Ziggurat'));
      // The session's death is still counted after the restart.
      await app.evaluate('index.html', "document.querySelector('[data-page=session]').click(), true");
      await until('deaths kept', async () =>
        (await app.evaluate('index.html', "document.getElementById('s-deaths').textContent")) === '1');
      assert.deepEqual(await app.quit(), { code: 0, signal: null });
    } finally {
      await app.stop();
    }
  } finally {
    fs.rmSync(home.home, { recursive: true, force: true });
  }
});

test('play time counted since the last 30 s save is kept when the program quits', async () => {
  const home = makeHome({ [LOG]: info('Connected to lon01.login.pathofexile.com in 31ms.') });
  try {
    let app = await startProgram({ home });
    let game;
    try {
      await app.waitForPage('index.html');
      game = await startGame(app.display);
      await until('game running', async () => (await app.invoke('index.html', 'get_game_running')).value === true);
      await sleep(4000);
      assert.deepEqual(await app.quit(), { code: 0, signal: null });
    } finally {
      if (game) game.stop();
      await app.stop();
    }
    app = await startProgram({ home });
    try {
      await app.waitForPage('index.html');
      const played = JSON.parse(await app.evaluate('index.html', "localStorage.getItem('session')")).playMs;
      assert.ok(played >= 4000 && played < 30000, String(played));
      await app.quit();
    } finally {
      await app.stop();
    }
  } finally {
    fs.rmSync(home.home, { recursive: true, force: true });
  }
});

// Where a field is on the screen, and the main window's own place.
async function onScreen(app, selector) {
  const r = await app.evaluate('index.html', `(() => {
    const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
  })()`);
  const id = xdotool(app.display, 'search', '--onlyvisible', '--maxdepth', '1', '--name', '^Halvane$').trim().split('\n')[0];
  const geo = xdotool(app.display, 'getwindowgeometry', '--shell', id);
  const num = (k) => Number(geo.match(new RegExp(`${k}=(-?\\d+)`))[1]);
  return { id, x: num('X') + r.x, y: num('Y') + r.y, win: { x: num('X'), y: num('Y'), width: num('WIDTH'), height: num('HEIGHT') } };
}

test('a text field\'s right-click menu cuts and pastes', async () => {
  const app = await startProgram();
  try {
    await app.waitForPage('index.html');
    await app.evaluate('index.html', "document.querySelector('[data-page=\"settings\"]').click(), true");
    const field = await until('the log path field', async () =>
      app.evaluate('index.html', "!!document.getElementById('log-path').offsetParent"));
    assert.ok(field);
    await app.evaluate('index.html', "(() => { const f = document.getElementById('log-path'); f.value = 'Client.txt'; f.focus(); f.select(); return true; })()");
    const at = await onScreen(app, '#log-path');
    xdotool(app.display, 'mousemove', String(at.x), String(at.y), 'click', '3');
    await sleep(600);
    xdotool(app.display, 'key', 'Down', 'Return');  // the first item: Cut
    await until('the text cut', async () => (await app.evaluate('index.html', "document.getElementById('log-path').value")) === '');
    // On the clipboard: paste it back.
    xdotool(app.display, 'mousemove', String(at.x), String(at.y), 'click', '1', 'key', 'ctrl+v');
    await until('the text pasted', async () =>
      (await app.evaluate('index.html', "document.getElementById('log-path').value")) === 'Client.txt');
    assert.deepEqual(await app.quit(), { code: 0, signal: null });
  } finally {
    await app.stop();
  }
});

test('the main window has the icon and is resized from its edges and corners, down to 860 × 560', async () => {
  const app = await startProgram();
  try {
    await app.waitForPage('index.html');
    const size = async () => (await onScreen(app, 'body')).win;
    const drag = (x, y, dx, dy) =>
      xdotool(app.display, 'mousemove', String(x), String(y), 'mousedown', '1', 'sleep', '0.1',
        'mousemove', String(x + dx), String(y + dy), 'sleep', '0.1', 'mouseup', '1');
    const start = await size();
    assert.deepEqual([start.width, start.height], [1040, 680]);
    // The built-in icon, for the task bar and the window list.
    const icon = app.xprop(['-id', (await onScreen(app, 'body')).id, '_NET_WM_ICON']);
    assert.match(icon, /Icon \(128 x 128\)/);

    // The bottom-right corner, outwards.
    drag(start.x + start.width - 2, start.y + start.height - 2, 100, 50);
    await until('grown', async () => { const s = await size(); return s.width === 1140 && s.height === 730; });
    // The left edge, inwards: the right edge stays.
    let s = await size();
    drag(s.x + 1, s.y + 300, 80, 0);
    await until('narrower from the left', async () => { const n = await size(); return n.width === 1060 && n.x === s.x + 80; });
    // Far past the minimum through the top-left corner.
    s = await size();
    drag(s.x + 1, s.y + 1, 600, 600);
    await until('at the minimum', async () => { const n = await size(); return n.width === 860 && n.height === 560; });
    const n = await size();
    assert.equal(n.x + n.width, s.x + s.width, 'the right edge stays where it was');
    assert.deepEqual(await app.quit(), { code: 0, signal: null });
  } finally {
    await app.stop();
  }
});

// The style sheets name "Segoe UI Variable Text" and "Segoe UI" before the
// system's interface font. The pages are given the list without the ones
// the machine lacks, so the engine stops asking for them at every size,
// and draw with the first one that is installed exactly as before.
test('the pages\' text font is their list less the families the machine lacks', async (t) => {
  const mono = '/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf';
  // The player's own font folder, with a fixed-width font that fontconfig
  // takes for "Segoe UI": its equal widths show which font the text is in.
  const asSegoe = fs.existsSync(mono) ? {
    '.local/share/fonts/ui.ttf': fs.readFileSync(mono),
    '.config/fontconfig/fonts.conf': '<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>' +
      '<match target="scan"><test name="family"><string>DejaVu Sans Mono</string></test>' +
      '<edit name="family" mode="assign" binding="same"><string>Segoe UI</string></edit></match></fontconfig>',
  } : null;
  const font = `(() => {
    const s = getComputedStyle(document.body);
    const c = document.createElement('canvas').getContext('2d');
    c.font = s.font;
    return { family: s.fontFamily, size: s.fontSize, fixed: c.measureText('iiiiii').width === c.measureText('MMMMMM').width };
  })()`;
  const cases = [
    { name: 'neither installed', files: {}, family: 'system-ui, sans-serif', fixed: false },
    { name: '"Segoe UI" installed', files: asSegoe, family: '"Segoe UI", system-ui, sans-serif', fixed: true },
  ];
  for (const c of cases) {
    if (!c.files) {
      t.diagnostic(`skipped "${c.name}": no ${mono}`);
      continue;
    }
    const app = await startProgram({ files: c.files });
    try {
      await app.waitForPage('index.html');
      assert.deepEqual(await app.evaluate('index.html', font), { family: c.family, size: '14px', fixed: c.fixed }, c.name);
      await app.waitForPage('overlay.html');
      assert.deepEqual(await app.evaluate('overlay.html', font), { family: c.family, size: '13px', fixed: c.fixed }, c.name);
    } finally {
      await app.quit();
      await app.stop();
    }
  }
});
