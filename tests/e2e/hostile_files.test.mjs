// The player's folders as an attacker (or a stray program) would fill them:
// FIFOs, links to secrets and to endless devices under the names the
// program reads. The program must stay responsive, hand over nothing it
// was not meant to, and list the rest with a reason for each bad entry.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { makeHome, startProgram, until } from './harness.mjs';

const fifo = (p) => execFileSync('mkfifo', [p]);

test('FIFOs, links and devices in the screenshot and clip folders and the data folder get an error each and the pages list the rest', async () => {
  const home = makeHome({ '.ssh/id_ed25519': 'SECRET KEY' });
  const shots = path.join(home.home, 'Pictures', 'Morvi Overlay');
  const clips = path.join(home.home, 'Videos', 'Morvi Overlay');
  const data = path.join(home.home, '.local/share/com.morvi.overlay');
  for (const d of [shots, clips, data]) fs.mkdirSync(d, { recursive: true });
  // One good shot whose thumbnail and sidecar are FIFOs, then one of each
  // hostile kind under a picture's name.
  fs.writeFileSync(path.join(shots, '2026-01-01_10-00-00.png'), 'PICTURE');
  fifo(path.join(shots, '2026-01-01_10-00-00.thumb.png'));
  fifo(path.join(shots, '2026-01-01_10-00-00.json'));
  fifo(path.join(shots, '2026-01-01_10-00-01.png'));
  fs.symlinkSync('/dev/zero', path.join(shots, '2026-01-01_10-00-02.png'));
  fs.symlinkSync(path.join(home.home, '.ssh/id_ed25519'), path.join(shots, '2026-01-01_10-00-03.png'));
  fs.writeFileSync(path.join(clips, '2026-01-01_11-00-00.mp4'), 'CLIP');
  fifo(path.join(clips, '2026-01-01_11-00-00.json'));
  fifo(path.join(clips, '2026-01-01_11-00-01.mp4'));
  fs.symlinkSync(path.join(home.home, '.ssh/id_ed25519'), path.join(clips, '2026-01-01_11-00-02.mp4'));
  fifo(path.join(data, 'zones.json'));
  // Settings files and Steam's library list read at start: FIFOs too.
  fifo(path.join(data, 'hotkeys.json'));
  fifo(path.join(data, 'replay.json'));
  fs.mkdirSync(path.join(home.home, '.local/share/Steam/steamapps'), { recursive: true });
  fifo(path.join(home.home, '.local/share/Steam/steamapps/libraryfolders.vdf'));

  const app = await startProgram({ home });
  try {
    await app.waitForPage('index.html');
    const list = await app.invoke('index.html', 'list_screenshots');
    assert.equal(list.ok, true, JSON.stringify(list));
    assert.deepEqual(list.value.map((e) => [e.name, e.error ?? null, e.bytes]), [
      ['2026-01-01_10-00-03', 'file_is_link', 0],
      ['2026-01-01_10-00-02', 'file_is_link', 0],
      ['2026-01-01_10-00-01', 'file_not_regular', 0],
      ['2026-01-01_10-00-00', null, 7],
    ]);
    // The thumbnail (a FIFO) falls back to the picture; the link to the key
    // hands nothing over, whichever command asks.
    const thumb = await app.invoke('index.html', 'screenshot_thumb', { name: '2026-01-01_10-00-00' });
    assert.equal(thumb.value, `data:image/png;base64,${Buffer.from('PICTURE').toString('base64')}`);
    for (const cmd of ['screenshot_full', 'screenshot_thumb', 'copy_screenshot']) {
      assert.deepEqual(await app.invoke('index.html', cmd, { name: '2026-01-01_10-00-03' }), { ok: false, value: 'file_is_link' }, cmd);
      assert.deepEqual(await app.invoke('index.html', cmd, { name: '2026-01-01_10-00-02' }), { ok: false, value: 'file_is_link' }, cmd);
      assert.deepEqual(await app.invoke('index.html', cmd, { name: '2026-01-01_10-00-01' }), { ok: false, value: 'file_not_regular' }, cmd);
    }

    const clipList = await app.invoke('index.html', 'list_clips');
    assert.deepEqual(clipList.value.map((e) => [e.name, e.error ?? null]), [
      ['2026-01-01_11-00-02', 'file_is_link'],
      ['2026-01-01_11-00-01', 'file_not_regular'],
      ['2026-01-01_11-00-00', null],
    ]);
    // The clip link is not served to the page either.
    const served = await app.evaluate('index.html', `fetch(${JSON.stringify(`morvi://asset${clips}/2026-01-01_11-00-02.mp4`)})
      .then((r) => r.status, () => 'refused')`);
    assert.notEqual(served, 200);

    // The settings in FIFOs' places read as the defaults; the log search
    // passes Steam's FIFO by.
    const keys = await app.invoke('index.html', 'get_hotkeys');
    assert.equal(keys.ok, true, JSON.stringify(keys));
    assert.equal((await app.invoke('index.html', 'get_replay_settings')).value.enabled, false);
    const watch = await app.invoke('index.html', 'start_watch', {});
    assert.equal(typeof watch.ok, 'boolean');

    // A FIFO in the place of a document is an error the page shows.
    assert.deepEqual(await app.invoke('index.html', 'store_read', { name: 'zones' }), { ok: false, value: 'file_not_regular' });

    // The pages list every entry, the bad ones with their reason.
    await app.evaluate('index.html', "document.querySelector('.nav[data-page=shots]').click(), true");
    const shotErrors = await until('shot cards', async () => {
      const t = await app.evaluate('index.html', "[...document.querySelectorAll('#sh-grid .shot-card')].map((c) => c.querySelector('.file-error')?.textContent ?? '')");
      return t.length === 4 && t;
    });
    assert.deepEqual(shotErrors, ['Açılmadı: başka bir dosyaya bağlantı', 'Açılmadı: başka bir dosyaya bağlantı',
      'Açılmadı: normal bir dosya değil', '']);
    await app.evaluate('index.html', "document.querySelector('.nav[data-page=clips]').click(), true");
    const clipErrors = await until('clip cards', async () => {
      const t = await app.evaluate('index.html', "[...document.querySelectorAll('#cl-grid .shot-card')].map((c) => c.querySelector('.file-error')?.textContent ?? '')");
      return t.length === 3 && t;
    });
    assert.equal(clipErrors[2], '');
    assert.equal(clipErrors.filter(Boolean).length, 2);
    // Still answering at once: no thread of the program is stuck in a FIFO.
    const t0 = Date.now();
    assert.equal((await app.invoke('index.html', 'get_game_running')).ok, true);
    assert.ok(Date.now() - t0 < 2000);
    assert.deepEqual(await app.quit(), { code: 0, signal: null });
  } finally {
    await app.stop();
  }
});

test('what installs and saves killed half way left behind is removed at the next start, and nothing else', async () => {
  const STEAM = '.local/share/Steam';
  const DOCS = `${STEAM}/steamapps/compatdata/2694490/pfx/drive_c/users/steamuser/Documents/My Games/Path of Exile 2`;
  const home = makeHome({ [`${STEAM}/steamapps/common/Path of Exile 2/logs/Client.txt`]: '' });
  const folders = {
    docs: path.join(home.home, DOCS),
    shots: path.join(home.home, 'Pictures', 'Morvi Overlay'),
    clips: path.join(home.home, 'Videos', 'Morvi Overlay'),
    data: path.join(home.home, '.local/share/com.morvi.overlay'),
  };
  const files = {
    docs: { '.morvi-Ab12Cd': 'half a filter', 'Mine.tmpXy34Zw': 'half a filter', 'Mine.filter': 'kept', 'notes.tmpXy34Zw!': 'kept',
      'Other.tmp12345': 'kept' },
    shots: { '.morvi-Qw12Er': 'half a picture', '2026-01-01_10-00-00.png': 'kept', '.morvi-': 'kept' },
    clips: { '.morvi-Zx98Cv': 'half a clip', '2026-01-01_10-00-00.mp4': 'kept' },
    data: { 'notes.json.tmp': 'half', 'zones.json.tmp': 'half', 'notes.json': '{"notes":[]}', 'other.json.tmp': 'kept' },
  };
  const old = new Date(Date.now() - 3600e3);
  for (const [where, names] of Object.entries(files)) {
    fs.mkdirSync(folders[where], { recursive: true });
    for (const [name, text] of Object.entries(names)) {
      const p = path.join(folders[where], name);
      fs.writeFileSync(p, text);
      fs.utimesSync(p, old, old);
    }
  }
  // A link under a temporary name is not ours to follow or remove.
  fs.symlinkSync(path.join(folders.docs, 'Mine.filter'), path.join(folders.shots, '.morvi-Li00nk'));
  const app = await startProgram({ home });
  try {
    await app.waitForPage('index.html');
    const left = () => Object.fromEntries(Object.entries(folders).map(([k, d]) => [k, fs.readdirSync(d).sort()]));
    const want = {
      docs: ['Mine.filter', 'Other.tmp12345', 'notes.tmpXy34Zw!'],
      shots: ['.morvi-', '.morvi-Li00nk', '2026-01-01_10-00-00.png'],
      clips: ['2026-01-01_10-00-00.mp4'],
      data: fs.readdirSync(folders.data).filter((n) => !['notes.json.tmp', 'zones.json.tmp'].includes(n)).sort(),
    };
    await until('leftovers removed', () => JSON.stringify(left()) === JSON.stringify(want) || null, 10000)
      .catch((e) => { assert.deepEqual(left(), want, e.message); });
    assert.ok(want.data.includes('other.json.tmp') && want.data.includes('notes.json'));
    assert.deepEqual(await app.quit(), { code: 0, signal: null });
  } finally {
    await app.stop();
  }
});
