import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, shutdown, startQuietService } from '../harness.mjs';

// The web service answers nothing useful, so the title bar's rates fall back quietly.
const serviceUrl = await startQuietService();
after(shutdown);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const me = { zone: null, zone_level: null, zone_name: null, char_name: 'Zuzu', char_class: 'Monk', char_level: 30, log_path: '/c' };
const now = Date.now();
const stored = {
  version: 1,
  notes: [
    { id: 'n-old', title: 'Old <b>plan</b>', kind: 'build', char: '', body: '\n\n  first real line', pinned: false, updated: now - 30000, extra: { keep: true } },
    { id: 'n-boss', title: 'Act 2', kind: 'quest', char: 'BossHunter', body: 'x', pinned: false, updated: now - 20000 },
    { id: 'n-item', title: 'Ring', kind: 'item', char: '', body: 'Sell the Boss ring', pinned: false, updated: now - 10000 },
  ],
};

// storeRead: the store_read handler; writes collects every store_write's arguments.
async function open({ storeRead = () => JSON.stringify(stored), storeWrite = () => null, lang = 'en', initScript = null } = {}) {
  const writes = [];
  const h = await openPage('/index.html', {
    commands: {
      start_watch: () => me,
      currency_rates: () => null,
      store_read: (a) => (a.name === 'notes' ? storeRead(a) : null),
      store_write: async (a) => {
        if (a.name !== 'notes') return null;
        writes.push(a);
        return storeWrite(a);
      },
    },
    storage: { lang, apiUrl: serviceUrl },
    initScript,
  });
  await h.page.waitForFunction(() => document.getElementById('h-name').textContent === 'Zuzu');
  await h.page.click('.nav[data-page="notes"]');
  return { h, page: h.page, writes };
}

const listIds = (page) => page.$$eval('#nt-list .nt-item', (els) => els.map((e) => e.dataset.id));
const lastDoc = (writes) => JSON.parse(writes[writes.length - 1].data);

test('first start without a document: empty texts, nothing written; a new note is saved once after typing stops', async () => {
  const { h, page, writes } = await open({ storeRead: () => null, lang: 'tr' });
  assert.equal(await page.textContent('#nt-list .nt-empty'), 'Henüz not yok.');
  assert.equal(await page.isVisible('#nt-none'), true);
  assert.equal(await page.textContent('#nt-none'), 'Bir not seç ya da yeni not oluştur.');
  await sleep(700);
  assert.deepEqual(writes, [], 'starting writes nothing');

  await page.click('#nt-filter [data-kind="quest"]');
  await page.click('#nt-new');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'nt-title');
  await sleep(700);
  // What was pending goes out before the note is made, then the new note, even while empty.
  assert.deepEqual(writes.map((w) => JSON.parse(w.data).notes.length), [0, 1]);
  const made = lastDoc(writes).notes[0];
  assert.deepEqual([made.kind, made.char, made.title, made.body, made.pinned], ['quest', 'Zuzu', '', '', false]);

  await page.type('#nt-title', 'Boss <i>order</i>', { delay: 30 });
  await page.type('#nt-body', 'one\ntwo', { delay: 60 });
  await sleep(200);
  assert.equal(writes.length, 2, 'not written per keystroke');
  await sleep(500);
  assert.equal(writes.length, 3);
  const doc = lastDoc(writes);
  assert.equal(doc.version, 1);
  assert.deepEqual([doc.notes[0].id, doc.notes[0].title, doc.notes[0].body], [made.id, 'Boss <i>order</i>', 'one\ntwo']);
  assert.equal(await page.textContent('#nt-status'), 'Kaydedildi');
  assert.equal(await page.textContent('#nt-list .nt-item b'), 'Boss <i>order</i>');
  assert.equal(await page.$$eval('#nt-list i', (els) => els.length), 0, 'titles reach the list as text');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('the list: order, search, filter, pins and the preview', async () => {
  const { h, page, writes } = await open();
  assert.deepEqual(await listIds(page), ['n-item', 'n-boss', 'n-old']);
  assert.equal(await page.$eval('#nt-list .active', (e) => e.dataset.id), 'n-item', 'the first listed note is shown');
  assert.equal(await page.inputValue('#nt-body'), 'Sell the Boss ring');
  // Escaped markup and the first non-blank line as the preview.
  assert.equal(await page.textContent('[data-id="n-old"] b'), 'Old <b>plan</b>');
  assert.equal(await page.textContent('[data-id="n-old"] .nt-item-body'), '  first real line');
  assert.equal(await page.textContent('[data-id="n-boss"] .tag'), 'Quest');

  await page.fill('#nt-search', 'boss');
  assert.deepEqual(await listIds(page), ['n-item', 'n-boss']);
  await page.fill('#nt-search', 'quest');
  assert.equal(await page.textContent('#nt-list .nt-empty'), 'No matching notes.');
  assert.equal(await page.isVisible('#nt-editor'), true, 'the selected note stays in the editor');
  await page.fill('#nt-search', '   ');
  assert.equal((await listIds(page)).length, 3);
  await page.click('#nt-filter [data-kind="build"]');
  assert.deepEqual(await listIds(page), ['n-old']);
  assert.equal(await page.$eval('#nt-filter .active', (e) => e.dataset.kind), 'build');
  await page.click('#nt-filter [data-kind="all"]');

  // Pinning the oldest note lifts it to the top and counts as an edit.
  await page.click('[data-id="n-old"]');
  await page.click('#nt-pin');
  assert.deepEqual(await listIds(page), ['n-old', 'n-item', 'n-boss']);
  assert.equal(await page.$eval('#nt-pin', (e) => e.classList.contains('on')), true);
  assert.equal(await page.$$eval('[data-id="n-old"] .nt-pin', (e) => e.length), 1);
  // Typing in another note moves it to the top of the unpinned group at once.
  await page.click('[data-id="n-boss"]');
  await page.type('#nt-body', '!');
  assert.deepEqual(await listIds(page), ['n-old', 'n-boss', 'n-item']);
  await sleep(700);
  const doc = lastDoc(writes);
  assert.deepEqual(doc.notes.map((n) => n.id), ['n-old', 'n-boss', 'n-item'], 'the stored order is the creation order');
  const old = doc.notes[0];
  assert.equal(old.pinned, true);
  assert.ok(old.updated > now - 30000);
  assert.deepEqual(Object.keys(old), ['id', 'title', 'kind', 'char', 'body', 'pinned', 'updated', 'extra'], 'own keys kept in their order');
  assert.deepEqual(old.extra, { keep: true });
  assert.equal(doc.notes[1].body, 'x!');

  // Switching the language relabels the kinds at once.
  await page.click('.nav[data-page="settings"]');
  await page.click('#lang [data-lang="tr"]');
  await page.click('.nav[data-page="notes"]');
  assert.equal(await page.textContent('[data-id="n-item"] .tag'), 'Eşya');
  assert.deepEqual(await page.$$eval('#nt-kind option', (o) => o.map((x) => x.textContent)), ['Build', 'Eşya', 'Görev', 'Genel']);
  assert.equal(await page.textContent('#nt-filter [data-kind="all"]'), 'Tümü');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('deleting asks first: cancel writes nothing, confirm removes the note', async () => {
  const { h, page, writes } = await open();
  await page.click('[data-id="n-old"]');
  await sleep(100);
  writes.length = 0; // selecting saves at once
  await page.click('#nt-delete');
  await page.waitForSelector('.dlg');
  assert.equal(await page.textContent('.dlg-msg'), 'Delete "Old <b>plan</b>"? This cannot be undone.');
  await page.keyboard.press('Enter'); // the focus starts on the cancelling button
  await page.waitForSelector('.dlg-back', { state: 'detached' });
  await sleep(700);
  assert.deepEqual(writes, []);
  await page.click('#nt-delete');
  await page.click('.dlg [data-r="1"]');
  await page.waitForSelector('#nt-editor', { state: 'hidden' });
  assert.equal(await page.isVisible('#nt-none'), true);
  assert.equal(writes.length, 1);
  assert.deepEqual(lastDoc(writes).notes.map((n) => n.id), ['n-boss', 'n-item']);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a failed save is shown and the edit goes out with the next save', async () => {
  let fail = true;
  const { h, page, writes } = await open({ storeWrite: () => { if (fail) throw 'too_large'; return null; } });
  await page.type('#nt-body', ' now');
  await page.waitForFunction(() => document.getElementById('nt-status').textContent !== '');
  assert.equal(await page.textContent('#nt-status'), 'Could not save: too_large');
  assert.equal(await page.$eval('#nt-status', (e) => e.classList.contains('bad')), true);
  assert.equal(await page.inputValue('#nt-body'), 'Sell the Boss ring now', 'the edit stays in the page');
  fail = false;
  await page.click('[data-id="n-boss"]'); // selecting another note saves at once
  await page.waitForFunction(() => document.getElementById('nt-status').textContent === 'Saved');
  assert.equal(await page.$eval('#nt-status', (e) => e.classList.contains('bad')), false);
  assert.equal(lastDoc(writes).notes.find((n) => n.id === 'n-item').body, 'Sell the Boss ring now');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a notes document that cannot be read is never written over until the player acts', async () => {
  const broken = [
    () => { throw 'Permission denied (13)'; },
    () => '{"version":1,"notes":[{"id":"a","title":"cut off',
    () => '{"version":2,"pages":[]}',
  ];
  for (const failing of broken) {
    let read = failing;
    const { h, page, writes } = await open({ storeRead: () => read() });
    await page.waitForSelector('#nt-read-error:not([hidden])');
    assert.match(await page.textContent('#nt-read-error-text'), /could not be read/);
    assert.equal(await page.textContent('#nt-list .nt-empty'), 'No notes yet.');
    await page.click('#nt-new');
    await page.type('#nt-title', 'kept');
    await sleep(700);
    assert.deepEqual(writes, [], 'nothing is written while the stored notes are unreadable');
    assert.equal(await page.textContent('#nt-status'), 'Not saved: the stored notes cannot be read.');
    await h.fire('quit-requested', null);
    await page.waitForFunction(() => true);
    await sleep(200);
    assert.deepEqual(writes, [], 'not at quit either');
    assert.equal(h.windowOps.filter((o) => o.op === 'quit_ready').length, 1);

    // Once it reads again, the stored notes come back and this run's note joins them.
    read = () => JSON.stringify(stored);
    await page.click('#nt-retry');
    await page.waitForSelector('#nt-read-error', { state: 'hidden' });
    await page.type('#nt-body', 'body');
    await sleep(700);
    assert.equal(writes.length, 1);
    const doc = lastDoc(writes);
    assert.deepEqual(doc.notes.map((n) => n.title), ['Old <b>plan</b>', 'Act 2', 'Ring', 'kept']);
    assert.equal(doc.notes[3].body, 'body');
    assert.deepEqual(h.errors, []);
    await h.close();
  }
});

test('the player may replace an unreadable document after confirming', async () => {
  const { h, page, writes } = await open({ storeRead: () => 'garbage' });
  await page.waitForSelector('#nt-read-error:not([hidden])');
  await page.click('#nt-new');
  await page.click('#nt-replace');
  await page.waitForSelector('.dlg');
  await page.keyboard.press('Escape');
  await sleep(700);
  assert.deepEqual(writes, []);
  await page.click('#nt-replace');
  await page.click('.dlg [data-r="1"]');
  await page.waitForSelector('#nt-read-error', { state: 'hidden' });
  await sleep(100);
  assert.equal(writes.length, 1);
  assert.equal(lastDoc(writes).notes.length, 1);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a window that reloads sends a pending edit on its way out', async () => {
  // The page's idle time never comes, so the delayed save cannot go out by itself.
  const initScript = () => {
    window.requestIdleCallback = () => 0;
    window.cancelIdleCallback = () => {};
  };
  const { h, page, writes } = await open({ initScript });
  await page.click('[data-id="n-item"]');
  await sleep(300);
  writes.length = 0; // selecting saves at once
  await page.type('#nt-body', ' later');
  await sleep(1200);
  assert.deepEqual(writes, [], 'nothing went out by itself');
  await page.evaluate(() => window.dispatchEvent(new Event('beforeunload')));
  for (let i = 0; i < 100 && writes.length === 0; i++) await sleep(50);
  assert.equal(writes.length, 1);
  assert.equal(lastDoc(writes).notes.find((n) => n.id === 'n-item').body, 'Sell the Boss ring later');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('quit-requested saves a pending edit at once, then tells the program it may exit', async () => {
  let hRef = null;
  let readyBeforeWrite = null;
  const { h, page, writes } = await open({
    storeWrite: async () => {
      await sleep(300);
      readyBeforeWrite = hRef.windowOps.some((o) => o.op === 'quit_ready');
      return null;
    },
  });
  hRef = h;
  await page.type('#nt-body', ' at quit');
  await h.fire('quit-requested', null);
  await page.waitForFunction(() => true);
  assert.equal(writes.length, 1, 'written without waiting for the autosave delay');
  assert.equal(lastDoc(writes).notes.find((n) => n.id === 'n-item').body, 'Sell the Boss ring at quit');
  await sleep(500);
  assert.equal(readyBeforeWrite, false, 'quit_ready waits for the write to settle');
  assert.equal(h.windowOps.filter((o) => o.op === 'quit_ready').length, 1);
  await sleep(400);
  assert.equal(writes.length, 1, 'the cancelled autosave does not write again');
  assert.deepEqual(h.errors, []);
  await h.close();

  // With nothing pending the program is let go at once, without a write.
  const second = await open();
  await second.h.fire('quit-requested', null);
  await second.page.waitForFunction(() => true);
  await sleep(100);
  assert.deepEqual(second.writes, []);
  assert.equal(second.h.windowOps.filter((o) => o.op === 'quit_ready').length, 1);
  await second.h.close();
});

test('years of notes: the list draws the rows in view, scrolling shows every note in order, an edit lifts its note', async () => {
  const many = Array.from({ length: 1200 }, (_, i) => ({
    id: `m-${i}`, title: `Note ${i}`, kind: i % 2 ? 'build' : 'item', char: '', body: i % 3 ? `line ${i}` : '',
    pinned: i === 600, updated: now - i * 1000,
  }));
  const { h, page, writes } = await open({ storeRead: () => JSON.stringify({ version: 1, notes: many }) });
  await page.waitForSelector('#nt-list .nt-item');
  const drawnRows = await page.$$eval('#nt-list .nt-item', (els) => els.length);
  assert.ok(drawnRows > 5 && drawnRows < 200, `${drawnRows} rows drawn`);
  // Scrolling a screen at a time meets every note once, pinned first, then newest first.
  const seen = await page.evaluate(async () => {
    const box = document.getElementById('nt-list');
    const ids = [];
    for (let y = 0; ; y += box.clientHeight) {
      box.scrollTop = y;
      await new Promise((r) => requestAnimationFrame(r));
      for (const e of box.querySelectorAll('.nt-item')) if (!ids.includes(e.dataset.id)) ids.push(e.dataset.id);
      if (box.scrollTop + box.clientHeight >= box.scrollHeight) return ids;
    }
  });
  const want = ['m-600', ...many.filter((n) => n.id !== 'm-600').map((n) => n.id)];
  assert.deepEqual(seen, want);
  // At the end the last row ends at the list's end: once drawn, the rows'
  // measured heights set the spacers (the end may move as they are measured).
  const gap = await page.evaluate(async () => {
    const box = document.getElementById('nt-list');
    for (let i = 0, h = -1; i < 5 && h !== box.scrollHeight; i++) {
      h = box.scrollHeight;
      box.scrollTop = h;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    }
    return box.getBoundingClientRect().bottom - [...box.querySelectorAll('.nt-item')].pop().getBoundingClientRect().bottom;
  });
  assert.ok(Math.abs(gap) <= 2, `last row ends ${gap}px from the list's end`);

  // Editing a note far down lifts it under the pinned one.
  await page.click('#nt-list [data-id="m-1199"]');
  await page.type('#nt-body', '!', { delay: 20 });
  await page.$eval('#nt-list', (box) => { box.scrollTop = 0; });
  await page.waitForFunction(() => [...document.querySelectorAll('#nt-list .nt-item')].slice(0, 2).map((e) => e.dataset.id).join() === 'm-600,m-1199');
  assert.equal(await page.textContent('#nt-list [data-id="m-1199"] .nt-item-body'), 'line 1199!');
  await sleep(1500);
  const doc = lastDoc(writes);
  assert.equal(doc.notes.length, 1200);
  assert.deepEqual(doc.notes[1199], { ...many[1199], body: 'line 1199!', updated: doc.notes[1199].updated });
  assert.deepEqual(doc.notes.slice(0, 1199), many.slice(0, 1199), 'the other notes are written as they were read');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('in Turkish the English kind "Build" keeps English capitals', async () => {
  const { h, page } = await open({ lang: 'tr' });
  await page.waitForSelector('[data-id="n-old"] .tag');
  assert.equal(await page.getAttribute('[data-id="n-old"] .tag', 'lang'), 'en');
  assert.doesNotMatch(await page.$eval('[data-id="n-old"] .tag', (e) => e.innerText), /İ/);
  assert.equal(await page.getAttribute('[data-id="n-boss"] .tag', 'lang'), null);
  assert.deepEqual(h.errors, []);
  await h.close();
});
