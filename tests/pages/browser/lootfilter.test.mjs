import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, shutdown, startQuietService } from '../harness.mjs';

const serviceUrl = await startQuietService();
after(shutdown);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const me = { zone: null, zone_level: null, zone_name: null, char_name: 'Zuzu', char_class: 'Monk', char_level: 30, log_path: '/c' };
const dir = '/home/p/.local/share/Steam/steamapps/compatdata/2694490/pfx/drive_c/users/steamuser/Documents/My Games/Path of Exile 2';
const files = [
  { name: 'Halvane - Regular', size: 1536, modified: 1767225600, ours: true },
  { name: '<img src=x onerror="window.__pwned=1">', size: 100, modified: 0, ours: false },
];
const release = { tag: 'v0.9.4', published: '2026-03-01T10:00:00Z', url: 'https://github.com/TarnwickDev/Tarnwick-Filter-for-PoE2/releases/tag/v0.9.4' };

// commands: handlers over the defaults; each may be replaced by a test.
async function open({ lang = 'en', storage = {}, commands = {} } = {}) {
  const h = await openPage('/index.html', {
    commands: {
      start_watch: () => me,
      currency_rates: () => null,
      store_read: () => null,
      store_write: () => null,
      filter_list: () => ({ dir, exists: true, files }),
      filter_release: () => release,
      filter_install: (a) => `${dir}/${a.name}.filter`,
      filter_custom: () => 'Show\n    BaseType == "Divine Orb"',
      filter_open_dir: () => null,
      ...commands,
    },
    storage: { lang, apiUrl: serviceUrl, ...storage },
  });
  await h.page.waitForFunction(() => document.getElementById('h-name').textContent === 'Zuzu');
  await h.page.click('.nav[data-page="lootfilter"]');
  await h.page.waitForFunction(() => !document.getElementById('lf-release').textContent.includes('…'));
  return { h, page: h.page };
}

const calls = (h, name) => h.calls.filter((c) => c.name === name);
const status = (page) => page.evaluate(() => {
  const el = document.getElementById('lf-status');
  return { text: el.textContent, error: el.classList.contains('error'), good: el.classList.contains('good') };
});
const rows = (page) => page.$$eval('#lf-list tr', (trs) => trs.map((tr) => ({
  text: [...tr.cells].map((c) => c.textContent),
  tag: Boolean(tr.querySelector('.lf-tag')),
  edit: Boolean(tr.querySelector('.lf-edit')),
})));

test('first showing: default choices and name, release line, the listing with our files marked and outside names as text', async () => {
  const { h, page } = await open();
  assert.equal(await page.inputValue('#lf-level'), '1-REGULAR');
  assert.equal(await page.inputValue('#lf-style'), '');
  assert.equal(await page.inputValue('#lf-name'), 'Halvane - Regular');
  assert.deepEqual(await page.$$eval('#lf-level option', (os) => os.map((o) => o.textContent)),
    ['0 · Soft', '1 · Regular', '2 · Semi-Strict', '3 · Strict', '4 · Very Strict', '5 · Uber Strict', '6 · Uber Plus Strict']);
  assert.deepEqual(await page.$$eval('#lf-style option', (os) => os.map((o) => o.textContent)),
    ['Default', 'Darkmode', 'Aura', 'Cobalt', 'Customsounds', 'Mythic', 'Nebula', 'Sunprism', 'Vaal', 'Zen']);
  assert.match(await page.textContent('#lf-release'), /^v0\.9\.4 · .*2026/);
  assert.equal(await page.isEnabled('#lf-install'), true);
  assert.equal(await page.isVisible('#lf-nodir'), false);
  assert.equal(await page.textContent('#lf-dir'), dir);

  const r = await rows(page);
  assert.equal(r.length, 2);
  assert.deepEqual([r[0].text[0], r[0].text[1], r[0].tag, r[0].edit], ['Halvane - RegularHalvane', '2 KB', true, true]);
  assert.ok(r[0].text[2].length > 0, 'a modification time');
  assert.deepEqual([r[1].text[0], r[1].text[1], r[1].text[2], r[1].tag, r[1].edit],
    ['<img src=x onerror="window.__pwned=1">', '0 KB', '', false, false]);
  assert.equal(await page.evaluate(() => document.querySelector('#lf-list img')), null);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  // The listing and the release were asked together, once.
  assert.equal(calls(h, 'filter_list').length, 1);
  assert.equal(calls(h, 'filter_release').length, 1);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('choices are stored and rename the file until the player types a name', async () => {
  const { h, page } = await open({ storage: { lfLevel: '2-SEMI-STRICT', lfStyle: 'DARKMODE' } });
  assert.equal(await page.inputValue('#lf-name'), 'Halvane - Semi-Strict (Darkmode)');
  await page.selectOption('#lf-style', 'CUSTOMSOUNDS');
  await page.selectOption('#lf-level', '6-UBER-PLUS-STRICT');
  assert.equal(await page.inputValue('#lf-name'), 'Halvane - Uber-Plus-Strict (Customsounds)');
  assert.deepEqual(await page.evaluate(() => [localStorage.getItem('lfLevel'), localStorage.getItem('lfStyle')]),
    ['6-UBER-PLUS-STRICT', 'CUSTOMSOUNDS']);
  await page.selectOption('#lf-style', '');
  assert.equal(await page.evaluate(() => localStorage.getItem('lfStyle')), '');

  await page.fill('#lf-name', 'My own');
  await page.selectOption('#lf-level', '0-SOFT');
  assert.equal(await page.inputValue('#lf-name'), 'My own');
  // Showing the page again keeps the choices and the typed name.
  await page.click('.nav[data-page="home"]');
  await page.click('.nav[data-page="lootfilter"]');
  assert.equal(await page.inputValue('#lf-level'), '0-SOFT');
  assert.equal(await page.inputValue('#lf-name'), 'My own');
  await h.close();
});

test('install: trimmed name, rules as typed, null for the default look; then the listing again', async () => {
  const { h, page } = await open();
  await page.fill('#lf-name', '   Mine (v2)  ');
  await page.fill('#lf-custom', '  Show\n    SetFontSize 45\n');
  await page.click('#lf-install');
  await page.waitForFunction(() => document.getElementById('lf-status').classList.contains('good'));
  assert.deepEqual(calls(h, 'filter_install').map((c) => c.args), [{
    tag: 'v0.9.4', level: '1-REGULAR', style: null, name: 'Mine (v2)', custom: '  Show\n    SetFontSize 45\n', overwrite: false,
  }]);
  assert.equal((await status(page)).text, '"Mine (v2)" installed. Select it in game under Options > Game > Item Filter.');
  await page.waitForFunction(() => !document.getElementById('lf-install').disabled);
  assert.equal(calls(h, 'filter_list').length, 2);

  await page.selectOption('#lf-style', 'VAAL');
  await page.click('#lf-install');
  while (calls(h, 'filter_list').length < 3) await sleep(20);
  assert.equal(calls(h, 'filter_install')[1].args.style, 'VAAL');
  await h.close();
});

test('a name that exists, in any letter case, asks first; declining installs nothing', async () => {
  const { h, page } = await open();
  await page.fill('#lf-name', 'halvane - regular');
  await page.click('#lf-install');
  await page.waitForSelector('.dlg');
  assert.equal(await page.textContent('#dlg-title'), 'Overwrite this filter?');
  assert.match(await page.textContent('.dlg-msg'), /"halvane - regular" already exists/);
  await page.click('.dlg [data-r="0"]');
  await sleep(100);
  assert.equal(calls(h, 'filter_install').length, 0);

  await page.click('#lf-install');
  await page.click('.dlg [data-r="1"]');
  await page.waitForFunction(() => document.getElementById('lf-status').classList.contains('good'));
  assert.equal(calls(h, 'filter_install')[0].args.overwrite, true);
  await h.close();
});

test('bad names are refused on the page; native errors are translated; one install at a time', async () => {
  let release = null;
  const { h, page } = await open({
    commands: {
      filter_install: (a) => {
        if (a.name === 'slow') return new Promise((r) => { release = () => r('/x/slow.filter'); });
        throw a.name === 'taken' ? 'exists' : a.name === 'foreign' ? 'not_tarnwick' : 'custom_too_large';
      },
    },
  });
  for (const bad of ['.hidden', 'x'.repeat(81), 'a/b', '   ']) {
    // Set directly: the field itself takes at most 80 characters.
    await page.evaluate((v) => { document.getElementById('lf-name').value = v; }, bad);
    await page.click('#lf-install');
    assert.deepEqual(await status(page), {
      text: 'File names may only use letters, digits, spaces and - _ ( ) .', error: true, good: false,
    }, bad);
  }
  assert.equal(calls(h, 'filter_install').length, 0);

  const cases = [
    ['taken', 'A filter with this name exists.'],
    ['foreign', "The downloaded file isn't a Tarnwick filter; nothing was installed."],
    ['big', "Couldn't install: custom_too_large"],
  ];
  for (const [name, text] of cases) {
    await page.fill('#lf-name', name);
    await page.click('#lf-install');
    await page.waitForFunction((t) => document.getElementById('lf-status').textContent === t, text);
    assert.equal((await status(page)).error, true);
  }

  await page.fill('#lf-name', 'slow');
  await page.click('#lf-install');
  assert.equal((await status(page)).text, 'Downloading…');
  assert.equal(await page.isDisabled('#lf-install'), true);
  // Even a click that reaches the button's handler does nothing meanwhile.
  await page.evaluate(() => { const b = document.getElementById('lf-install'); b.disabled = false; b.click(); });
  await sleep(100);
  assert.equal(calls(h, 'filter_install').filter((c) => c.args.name === 'slow').length, 1);
  release();
  await page.waitForFunction(() => document.getElementById('lf-status').classList.contains('good'));
  assert.equal(await page.isEnabled('#lf-install'), true);
  await h.close();
});

test('edit loads the rules of our filter, fixes the name and moves the focus; its error shows as text', async () => {
  let fail = false;
  const { h, page } = await open({
    commands: { filter_custom: () => { if (fail) throw 'No such file or directory (os error 2)'; return 'Hide\n    Rarity Normal'; } },
  });
  await page.click('#lf-list .lf-edit');
  await page.waitForFunction(() => document.getElementById('lf-custom').value !== '');
  assert.deepEqual(calls(h, 'filter_custom').map((c) => c.args), [{ name: 'Halvane - Regular' }]);
  assert.equal(await page.inputValue('#lf-custom'), 'Hide\n    Rarity Normal');
  assert.equal(await page.inputValue('#lf-name'), 'Halvane - Regular');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'lf-custom');
  assert.equal((await status(page)).text, 'Editing "Halvane - Regular". Change your rules and press Download and install.');
  await page.selectOption('#lf-level', '3-STRICT');
  assert.equal(await page.inputValue('#lf-name'), 'Halvane - Regular');

  fail = true;
  await page.click('#lf-list .lf-edit');
  await page.waitForFunction(() => document.getElementById('lf-status').classList.contains('error'));
  assert.equal((await status(page)).text, "Couldn't install: No such file or directory (os error 2)");
  await h.close();
});

test('without a folder or a release: the warning, the error line, no install; refresh tries again', async () => {
  let listing = () => { throw 'unknown path'; };
  let rel = () => { throw 'Could not connect to server'; };
  const { h, page } = await open({ commands: { filter_list: () => listing(), filter_release: () => rel() } });
  assert.equal(await page.isVisible('#lf-nodir'), true);
  assert.equal(await page.textContent('#lf-release'), "Couldn't get release info");
  assert.equal(await page.evaluate(() => document.getElementById('lf-release').classList.contains('error')), true);
  assert.deepEqual((await rows(page)).map((r) => r.text), [['No filters in this folder.']]);
  assert.equal(await page.textContent('#lf-dir'), '');
  assert.equal(await page.isDisabled('#lf-install'), true);

  // A folder path but no folder yet: still the warning, still no install.
  listing = () => ({ dir, exists: false, files: [] });
  rel = () => release;
  await page.click('#lf-refresh');
  await page.waitForFunction(() => document.getElementById('lf-release').textContent.startsWith('v0.9.4'));
  assert.equal(await page.isVisible('#lf-nodir'), true);
  assert.equal(await page.textContent('#lf-dir'), dir);
  assert.equal(await page.isDisabled('#lf-install'), true);

  listing = () => ({ dir, exists: true, files: [] });
  await page.click('#lf-refresh');
  await page.waitForFunction(() => !document.getElementById('lf-install').disabled);
  assert.equal(await page.isVisible('#lf-nodir'), false);
  await h.close();
});

test('folder button and repository link; Turkish texts and a language switch that refreshes the page', async () => {
  const { h, page } = await open({ lang: 'tr', commands: { filter_open_dir: () => { throw 'No such file'; } } });
  assert.equal(await page.textContent('section[data-body="lootfilter"] h1'), 'Loot Filter');
  assert.equal(await page.textContent('#lf-install'), 'İndir ve kur');
  assert.equal(await page.inputValue('#lf-style'), '');
  assert.equal(await page.textContent('#lf-style option[value=""]'), 'Varsayılan');
  assert.equal(await page.textContent('#lf-list .lf-edit'), 'Düzenle');
  assert.match(await page.getAttribute('#lf-custom', 'placeholder'), /^Show\n {4}BaseType == "Divine Orb"\n {4}SetFontSize 45$/);

  await page.click('#lf-open');
  await page.click('#lf-repo');
  await sleep(100);
  assert.equal(calls(h, 'filter_open_dir').length, 1);
  assert.deepEqual(h.opened, [release.url]);
  assert.equal((await status(page)).text, '', 'a folder that fails to open says nothing');

  await page.fill('#lf-name', '.x');
  await page.click('#lf-install');
  assert.equal((await status(page)).text, 'Dosya adında yalnızca harf, rakam, boşluk ve - _ ( ) . kullanılabilir.');
  const before = calls(h, 'filter_list').length;
  await page.click('.nav[data-page="settings"]');
  await page.click('#lang [data-lang="en"]');
  await page.click('.nav[data-page="lootfilter"]');
  assert.equal(await page.textContent('#lf-install'), 'Download and install');
  assert.equal(await page.textContent('#lf-style option[value=""]'), 'Default');
  assert.equal((await status(page)).text, 'File names may only use letters, digits, spaces and - _ ( ) .');
  assert.ok(calls(h, 'filter_list').length > before);
  assert.deepEqual(h.errors, []);
  await h.close();
});
