import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, shutdown, startQuietService } from '../harness.mjs';

// The web service stands in on loopback so nothing leaves the machine.
const serviceUrl = await startQuietService();
after(shutdown);

const DEFAULTS = [
  ['toggle_overlay', 'Ctrl+Shift+G'], ['toggle_lock', 'Ctrl+Shift+L'], ['evaluate', 'Alt+E'],
  ['market', 'Alt+M'], ['screenshot', 'F6'], ['clip', 'F7'],
];

// A small native side: bindings in the native order, hideout fixed on F5,
// conflicts compared without case, a lone letter or digit refused.
function nativeHotkeys() {
  const live = new Map(DEFAULTS);
  const list = () => [
    ...[...live].map(([action, keys]) => ({ action, keys, default: new Map(DEFAULTS).get(action), fixed: false })),
    { action: 'hideout', keys: 'F5', default: 'F5', fixed: true },
  ];
  return {
    get_hotkeys: () => list(),
    set_hotkey: ({ action, keys }) => {
      if (action === 'hideout') throw 'fixed';
      if (/^[A-Za-z0-9]$/.test(keys)) throw 'needs_modifier';
      for (const b of list()) {
        if (b.action !== action && b.keys.toLowerCase() === keys.toLowerCase()) throw `conflict:${b.action}`;
      }
      live.set(action, keys);
      return list();
    },
    reset_hotkeys: () => {
      for (const [a, k] of DEFAULTS) live.set(a, k);
      return list();
    },
  };
}

function commands(extra = {}) {
  return {
    start_watch: () => ({}),
    get_game_running: () => false,
    store_read: () => null,
    store_write: () => null,
    currency_rates: () => ({ league: 'Dawn', hour: 1_700_000_000, exalted: 100, chaos: 0.5 }),
    ...nativeHotkeys(),
    ...extra,
  };
}

const storage = (lang) => ({ apiUrl: serviceUrl, lang });

async function openSettings(lang = 'en', extra = {}) {
  const h = await openPage('/index.html', { commands: commands(extra), storage: storage(lang) });
  await h.page.waitForSelector('#hotkeys .hk-row', { state: 'attached' });
  await h.page.click('.nav[data-page="settings"]');
  return h;
}

// [action, button text, recording, disabled, tooltip] per settings row.
const panelRows = (page) => page.$$eval('#hotkeys .hk-row', (rows) => rows.map((r) => {
  const b = r.querySelector('.hk-key');
  return [b.dataset.action, r.querySelector('.hk-name').textContent, b.textContent, b.classList.contains('recording'), b.disabled, b.title];
}));
const homeRows = (page) => page.$$eval('#home-keys .key-row', (rows) => rows.map((r) => [r.firstChild.textContent, r.querySelector('kbd').textContent]));
const keyOf = (page, action) => page.$eval(`.hk-key[data-action="${action}"]`, (b) => [b.textContent, b.classList.contains('recording')]);
const status = (page) => page.$eval('#hotkey-status', (s) => [s.textContent, s.classList.contains('error')]);
const sets = (h) => h.calls.filter((c) => c.name === 'set_hotkey').map((c) => c.args);

test('both lists follow the display order; hideout is first, fixed and locked', async () => {
  const h = await openSettings('en');
  const { page } = h;
  assert.deepEqual(await panelRows(page), [
    ['hideout', 'Go to hideout', 'F5', false, true, 'Fixed'],
    ['evaluate', 'Item price check (Evaluate)', 'Alt+E', false, false, 'Default: Alt+E'],
    ['market', 'Open market', 'Alt+M', false, false, 'Default: Alt+M'],
    ['screenshot', 'Take screenshot', 'F6', false, false, 'Default: F6'],
    ['clip', 'Save clip (replay)', 'F7', false, false, 'Default: F7'],
    ['toggle_overlay', 'Show / hide overlay', 'Ctrl+Shift+G', false, false, 'Default: Ctrl+Shift+G'],
    ['toggle_lock', 'Overlay lock (clicks pass to the game)', 'Ctrl+Shift+L', false, false, 'Default: Ctrl+Shift+L'],
  ]);
  assert.equal(await page.$$eval('.hk-key svg', (s) => s.map((x) => [x.closest('.hk-key').dataset.action, x.getAttribute('width')])).then(JSON.stringify),
    JSON.stringify([['hideout', '13']]));
  assert.deepEqual(await homeRows(page), [
    ['Go to hideout', 'F5'], ['Item price check (Evaluate)', 'Alt+E'], ['Open market', 'Alt+M'], ['Take screenshot', 'F6'],
    ['Save clip (replay)', 'F7'], ['Show / hide overlay', 'Ctrl+Shift+G'], ['Overlay lock (clicks pass to the game)', 'Ctrl+Shift+L'],
  ]);
  assert.equal(h.calls.filter((c) => c.name === 'get_hotkeys').length, 1);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('bindings missing from the answer are left out, text from the native side stays text', async () => {
  const h = await openSettings('en', {
    get_hotkeys: () => [
      { action: 'clip', keys: '<b>F7</b>', default: 'F7', fixed: false },
      { action: 'hideout', keys: 'F5', default: 'F5', fixed: true },
      { action: 'unknown', keys: 'F9', default: 'F9', fixed: false },
    ],
  });
  assert.deepEqual(await homeRows(h.page), [['Go to hideout', 'F5'], ['Save clip (replay)', '<b>F7</b>']]);
  assert.equal(await h.page.$$eval('#hotkeys b, #home-keys b', (b) => b.length), 0);
  await h.close();
});

test('recording: lone modifiers and unusable keys are swallowed, a usable combination is saved', async () => {
  const h = await openSettings('en');
  const { page } = h;
  await page.click('.hk-key[data-action="evaluate"]');
  assert.deepEqual(await keyOf(page, 'evaluate'), ['Press a key…', true]);
  for (const k of ['Shift', 'Control', 'Alt', 'Space', 'ArrowLeft', 'Numpad4', 'Enter']) await page.keyboard.press(k);
  // The test keyboard has no F13: send one by hand and see it swallowed.
  assert.equal(await page.evaluate(() => {
    const e = new KeyboardEvent('keydown', { code: 'F13', key: 'F13', bubbles: true, cancelable: true });
    document.body.dispatchEvent(e);
    return e.defaultPrevented;
  }), true);
  assert.deepEqual(await keyOf(page, 'evaluate'), ['Press a key…', true]);
  assert.deepEqual(sets(h), []);
  await page.keyboard.press('Shift+KeyQ');
  await page.waitForFunction(() => document.getElementById('hotkey-status').textContent === 'Saved.');
  assert.deepEqual(sets(h), [{ action: 'evaluate', keys: 'Shift+Q' }]);
  assert.deepEqual(await keyOf(page, 'evaluate'), ['Shift+Q', false]);
  assert.deepEqual(await status(page), ['Saved.', false]);
  assert.deepEqual((await homeRows(page))[1], ['Item price check (Evaluate)', 'Shift+Q']);
  // Recording has ended: further keys go nowhere near the command.
  await page.keyboard.press('Control+Alt+Digit7');
  assert.equal(sets(h).length, 1);
  // Modifiers in Ctrl, Shift, Alt order whatever order they were pressed in.
  await page.click('.hk-key[data-action="screenshot"]');
  await page.keyboard.down('Alt');
  await page.keyboard.down('Shift');
  await page.keyboard.down('Control');
  await page.keyboard.press('F9');
  for (const k of ['Control', 'Shift', 'Alt']) await page.keyboard.up(k);
  await page.waitForFunction(() => document.querySelector('.hk-key[data-action="screenshot"]').textContent === 'Ctrl+Shift+Alt+F9');
  assert.deepEqual(sets(h)[1], { action: 'screenshot', keys: 'Ctrl+Shift+Alt+F9' });
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('Escape cancels without a command and never reaches the page; a click moves the recording', async () => {
  const h = await openSettings('en');
  const { page } = h;
  await page.evaluate(() => {
    window.__seen = [];
    document.addEventListener('keydown', (e) => window.__seen.push(e.key), true);
  });
  await page.click('.hk-key[data-action="market"]');
  await page.click('.hk-key[data-action="clip"]');
  assert.deepEqual(await keyOf(page, 'market'), ['Alt+M', false]);
  assert.deepEqual(await keyOf(page, 'clip'), ['Press a key…', true]);
  await page.keyboard.press('Escape');
  assert.deepEqual(await keyOf(page, 'clip'), ['F7', false]);
  assert.deepEqual(sets(h), []);
  assert.deepEqual(await page.evaluate(() => window.__seen), []);
  // Once nothing is recorded, keys reach the page as usual.
  await page.keyboard.press('Escape');
  assert.deepEqual(await page.evaluate(() => window.__seen), ['Escape']);
  // The fixed binding cannot be recorded.
  await page.click('.hk-key[data-action="hideout"]', { force: true });
  assert.equal(await page.$$eval('.hk-key.recording', (b) => b.length), 0);
  await h.close();
});

test('refusals show their translated message in red and leave the bindings as they were', async () => {
  const h = await openSettings('en');
  const { page } = h;
  const cases = [
    ['market', 'Alt+KeyE', 'Alt+E', 'This combination is already used: Item price check (Evaluate)'],
    ['clip', 'F5', 'F5', 'This combination is already used: Go to hideout'],
    ['evaluate', 'KeyQ', 'Q', 'Letter and digit keys must be combined with Ctrl, Shift or Alt.'],
  ];
  for (const [action, press, keys, message] of cases) {
    const before = await keyOf(page, action);
    await page.click(`.hk-key[data-action="${action}"]`);
    assert.deepEqual(await status(page), ['', false], 'a click clears the status');
    await page.keyboard.press(press);
    await page.waitForFunction((m) => document.getElementById('hotkey-status').textContent === m, message);
    assert.deepEqual(sets(h).at(-1), { action, keys });
    assert.deepEqual(await status(page), [message, true]);
    assert.deepEqual(await keyOf(page, action), [before[0], false]);
  }
  assert.equal(await page.$eval('#hotkey-status', (s) => getComputedStyle(s).color), 'rgb(224, 103, 90)');
  await h.close();
});

test('reset puts the defaults back, ends a recording and says so', async () => {
  const h = await openSettings('en');
  const { page } = h;
  await page.click('.hk-key[data-action="clip"]');
  await page.keyboard.press('Control+KeyK');
  await page.waitForFunction(() => document.querySelector('.hk-key[data-action="clip"]').textContent === 'Ctrl+K');
  await page.click('.hk-key[data-action="market"]');
  await page.click('#btn-hk-reset');
  await page.waitForFunction(() => document.querySelector('.hk-key[data-action="clip"]').textContent === 'F7');
  assert.ok(h.calls.some((c) => c.name === 'reset_hotkeys'));
  assert.deepEqual(await keyOf(page, 'market'), ['Alt+M', false]);
  assert.deepEqual(await status(page), ['Saved.', false]);
  assert.deepEqual((await homeRows(page))[4], ['Save clip (replay)', 'F7']);
  await page.keyboard.press('Alt+KeyX');
  assert.equal(sets(h).length, 1);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a language switch redraws names, tooltips and the recording text; the status keeps its words', async () => {
  const h = await openSettings('en');
  const { page } = h;
  await page.click('.hk-key[data-action="market"]');
  await page.keyboard.press('Alt+KeyE');
  await page.waitForFunction(() => document.getElementById('hotkey-status').classList.contains('error'));
  await page.click('.hk-key[data-action="evaluate"]');
  await page.evaluate(() => {
    document.getElementById('hotkey-status').textContent = 'kept';
  });
  await page.click('#lang [data-lang="tr"]');
  const rows = await panelRows(page);
  assert.deepEqual(rows[0], ['hideout', "Hideout'a git", 'F5', false, true, 'Sabit']);
  assert.deepEqual(rows[1], ['evaluate', 'Eşya fiyat sorgulama (Evaluate)', 'Tuşa bas…', true, false, 'Varsayılan: Alt+E']);
  assert.deepEqual((await homeRows(page)).map((r) => r[0]), [
    "Hideout'a git", 'Eşya fiyat sorgulama (Evaluate)', 'Market aç', 'Ekran görüntüsü al', 'Klip kaydet (son kayıt)',
    'Overlay göster / gizle', 'Overlay kilidi (tıklamalar oyuna geçer)',
  ]);
  assert.equal(await page.$eval('#hotkey-status', (s) => s.textContent), 'kept');
  // Still recording across the switch.
  await page.keyboard.press('Control+F2');
  await page.waitForFunction(() => document.getElementById('hotkey-status').textContent === 'Kaydedildi.');
  assert.deepEqual(sets(h).at(-1), { action: 'evaluate', keys: 'Ctrl+F2' });
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('when the bindings cannot be read both lists stay empty and nothing is wired', async () => {
  const h = await openPage('/index.html', { commands: commands({ get_hotkeys: () => { throw 'boom'; } }), storage: storage('en') });
  const { page } = h;
  await page.waitForFunction(() => document.getElementById('h-level').textContent !== '');
  await page.click('.nav[data-page="settings"]');
  await page.click('#btn-hk-reset');
  await page.click('#lang [data-lang="tr"]');
  assert.equal(await page.$$eval('#hotkeys > *, #home-keys > *', (e) => e.length), 0);
  assert.ok(h.calls.some((c) => c.name === 'get_hotkeys'));
  assert.ok(!h.calls.some((c) => c.name === 'reset_hotkeys'));
  assert.deepEqual(await status(page), ['', false]);
  assert.deepEqual(h.errors, []);
  await h.close();
});
