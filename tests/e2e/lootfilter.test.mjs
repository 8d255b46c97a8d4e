// The loot filter end to end: the real program, built against the loopback
// GitHub stand-in, installs a filter into the game's prefix folder of a
// private Steam tree; the list shows it as ours and its rules load back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { makeHome, sleep, startProgram, until, xdotool } from './harness.mjs';
import { startMockGithub } from './mock_github.mjs';

const program = process.env.MORVI_MOCK_BUILD ? path.join(process.env.MORVI_MOCK_BUILD, 'morvi-overlay') : null;
const STEAM = '.local/share/Steam';
const DOCS = `${STEAM}/steamapps/compatdata/2694490/pfx/drive_c/users/steamuser/Documents/My Games/Path of Exile 2`;
const BODY = "#== Tarnwick's loot filter for Path of Exile 2 ==\nShow\n    Rarity Unique\n    SetFontSize 45\n";

// The rail answers once the main window's script has run (its texts are in).
async function showPage(ev) {
  await until('main window started', async () => ev("(document.querySelector('#lf-install span')?.textContent ?? '') !== ''"), 20000);
  await ev("document.querySelector('.nav[data-page=lootfilter]').click(), true");
}
const textOf = (id) => `document.getElementById('${id}')?.textContent ?? ''`;

test('installs into the prefix folder, lists it as ours, loads its rules back, and replaces it with a backup',
  { skip: program ? false : 'needs MORVI_MOCK_BUILD (a build against the loopback GitHub stand-in)' }, async () => {
    const mock = await startMockGithub({
      release: { tag_name: 'v0.9.4', published_at: '2026-03-01T10:00:00Z', html_url: 'https://github.com/TarnwickDev/Tarnwick-Filter-for-PoE2/releases/tag/v0.9.4' },
      filter: (p) => (p === "(STYLE) DARKMODE/Tarnwick's filter 2 - 3-STRICT (darkmode) .filter" ? BODY : null),
    });
    const home = makeHome({
      [`${STEAM}/steamapps/common/Path of Exile 2/logs/Client.txt`]: '',
      [`${DOCS}/Someone else.filter`]: 'Show\n',
    });
    const docs = path.join(home.home, DOCS);
    const app = await startProgram({ program, home });
    const ev = (expr) => app.evaluate('index.html', expr);
    try {
      await app.waitForPage('index.html');
      await showPage(ev);
      await ev("document.querySelector('#lang [data-lang=en]').click(), true");
      await until('release known', async () => (await ev(textOf('lf-release'))).startsWith('v0.9.4'));
      await until('install possible', async () => ev("!document.getElementById('lf-install').disabled"));
      assert.equal(await ev("document.getElementById('lf-dir').textContent"), docs);
      assert.equal(await ev("document.getElementById('lf-nodir').hidden"), true);

      await ev(`(() => { const l = document.getElementById('lf-level'); l.value = '3-STRICT'; l.dispatchEvent(new Event('change')); `
        + `const s = document.getElementById('lf-style'); s.value = 'DARKMODE'; s.dispatchEvent(new Event('change')); return true; })()`);
      assert.equal(await ev("document.getElementById('lf-name').value"), 'Halvane - Strict (Darkmode)');
      // The player's rules, typed.
      await ev("document.getElementById('lf-custom').focus(), true");
      xdotool(app.display, 'type', '--delay', '15', 'Show BaseType == "Divine Orb"');
      await until('rules typed', async () => (await ev("document.getElementById('lf-custom').value")) === 'Show BaseType == "Divine Orb"');
      await ev("document.getElementById('lf-install').click(), true");
      await until('installed', async () => ev("document.getElementById('lf-status').classList.contains('good')"));

      const file = path.join(docs, 'Halvane - Strict (Darkmode).filter');
      const written = fs.readFileSync(file, 'utf8');
      assert.ok(written.startsWith('# Halvane\n# Tarnwick v0.9.4 · 3-STRICT · DARKMODE\n# Kaynak: https://github.com/TarnwickDev/Tarnwick-Filter-for-PoE2 '), written);
      assert.ok(written.endsWith('#===== Halvane: kullanıcı kuralları =====\nShow BaseType == "Divine Orb"\n'
        + '#===== Halvane: kullanıcı kuralları sonu =====\n\n' + BODY), written);
      assert.ok(mock.seen.some((r) => r.path.endsWith('/releases/latest') && r.accept === 'application/vnd.github+json'));
      assert.ok(mock.seen.every((r) => /^MorviOverlay\//.test(r.agent)));

      // The list shows it first, as ours, with its edit button; the other file without.
      const rows = await until('listed', async () => {
        const r = await ev("[...document.querySelectorAll('#lf-list tr')].map((tr) => [tr.cells[0].textContent, !!tr.querySelector('.lf-edit')])");
        return r.length === 2 ? r : null;
      });
      assert.deepEqual(rows, [['Halvane - Strict (Darkmode)Halvane', true], ['Someone else', false]]);

      // Its rules come back into an emptied editor.
      await ev("document.getElementById('lf-custom').value = ''; document.getElementById('lf-name').value = 'x'; true");
      await ev("document.querySelector('#lf-list .lf-edit').click(), true");
      await until('rules loaded', async () => (await ev("document.getElementById('lf-custom').value")) === 'Show BaseType == "Divine Orb"');
      assert.equal(await ev("document.getElementById('lf-name').value"), 'Halvane - Strict (Darkmode)');
      app.screenshot('/tmp/e2e-lootfilter-en.png');

      // Installing again asks first, then keeps the old file as .bak.
      await ev("document.getElementById('lf-custom').value = 'Hide'; document.getElementById('lf-install').click(), true");
      await until('asked', async () => ev("!!document.querySelector('.dlg')"));
      await ev("document.querySelector('.dlg [data-r=\"1\"]').click(), true");
      await until('replaced', async () => fs.readFileSync(file, 'utf8').includes('\nHide\n'));
      assert.equal(fs.readFileSync(`${file}.bak`, 'utf8'), written);
      assert.deepEqual(fs.readdirSync(docs).sort(),
        ['Halvane - Strict (Darkmode).filter', 'Halvane - Strict (Darkmode).filter.bak', 'Someone else.filter']);

      // A script calling the bridge directly gets the same checks.
      const bad = await app.invoke('index.html', 'filter_install',
        { tag: 'v0.9.4', level: '3-STRICT', name: '../../../evil', custom: '', overwrite: true });
      assert.deepEqual(bad, { ok: false, value: 'bad_name' });
      const badTag = await app.invoke('index.html', 'filter_install',
        { tag: '../x', level: '3-STRICT', name: 'ok', custom: '', overwrite: true });
      assert.deepEqual(badTag, { ok: false, value: 'bad_tag' });
      const fromOverlay = await app.invoke('overlay.html', 'filter_install',
        { tag: 'v0.9.4', level: '3-STRICT', name: 'ok', custom: '', overwrite: true });
      assert.equal(fromOverlay.ok, false);
      assert.equal(fs.readdirSync(docs).length, 3);

      // The page in Turkish.
      await ev("document.querySelector('#lang [data-lang=tr]').click(), true");
      await ev("document.querySelector('.nav[data-page=lootfilter]').click(), true");
      await until('Turkish', async () => (await ev("document.getElementById('lf-install').textContent")) === 'İndir ve kur');
      await sleep(300);
      app.screenshot('/tmp/e2e-lootfilter-tr.png');
      assert.deepEqual(await app.quit(), { code: 0, signal: null });
    } finally {
      await app.stop();
      await mock.stop();
      fs.rmSync(home.home, { recursive: true, force: true });
    }
  });

test('without the game folder the page warns and installs nothing',
  { skip: program ? false : 'needs MORVI_MOCK_BUILD' }, async () => {
    const mock = await startMockGithub({ release: { tag_name: 'v1' }, filter: () => 'Tarnwick' });
    const app = await startProgram({ program });
    const ev = (expr) => app.evaluate('index.html', expr);
    try {
      await app.waitForPage('index.html');
      await showPage(ev);
      const line = await until('release asked', async () => { const t = await ev(textOf('lf-release')); return t && !t.includes('…') ? t : ''; }, 20000);
      assert.equal(line, 'v1', JSON.stringify(mock.seen));
      assert.equal(await ev("document.getElementById('lf-nodir').hidden"), false);
      assert.equal(await ev("document.getElementById('lf-install').disabled"), true);
      const r = await app.invoke('index.html', 'filter_install', { tag: 'v1', level: '1-REGULAR', name: 'x', custom: '', overwrite: false });
      assert.equal(r.ok, false);
      assert.ok(!fs.existsSync(path.join(app.home, '.local/share/Steam/steamapps/compatdata')), 'no folder made');
      assert.deepEqual(await app.quit(), { code: 0, signal: null });
    } finally {
      await app.stop();
      await mock.stop();
    }
  });
