// The main window fed by the real client log, and notes kept across a restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { makeHome, sleep, startProgram, until, xdotool } from './harness.mjs';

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
      const state = await app.invoke('overlay.html', 'get_state');
      assert.equal(state.value.zone, 'G1_2');
      app.screenshot('/tmp/e2e-zones.png');

      // A note typed with the keyboard.
      await app.evaluate('index.html', "document.querySelector('[data-page=notes]').click(), true");
      await app.evaluate('index.html', "document.getElementById('nt-new').click(), true");
      await until('editor open', async () =>
        app.evaluate('index.html', "!!document.getElementById('nt-body') && document.getElementById('nt-body').offsetParent !== null"));
      await app.evaluate('index.html', "document.getElementById('nt-body').focus(), true");
      xdotool(app.display, 'type', '--delay', '20', 'Ziggurat: north gate, 3 keys');
      await until('typed', async () =>
        (await app.evaluate('index.html', "document.getElementById('nt-body').value")) === 'Ziggurat: north gate, 3 keys' );
      // Quit at once: the pending edit is saved on the way out.
      assert.deepEqual(await app.quit(), { code: 0, signal: null });
    } finally {
      await app.stop();
    }
    const stored = JSON.parse(fs.readFileSync(path.join(home.home, '.local/share/com.morvi.overlay/notes.json'), 'utf8'));
    assert.ok(JSON.stringify(stored).includes('Ziggurat: north gate, 3 keys'));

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
