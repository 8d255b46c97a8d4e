import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, shutdown, startQuietService } from '../harness.mjs';

// The web service answers nothing useful, so the title bar's rates fall back quietly.
const serviceUrl = await startQuietService();
after(shutdown);

const base = { apiUrl: serviceUrl, lang: 'en' };
const me = { zone: null, zone_level: null, zone_name: null, char_name: 'Me', char_class: 'Monk', char_level: 30, log_path: '/c' };
const stored = { version: 1, entries: [{ code: 'G1_1', name: 'The Riverbank', level: 1, seed: null, kind: 'campaign', char: 'Me', enter: Date.now() - 60000, leave: Date.now() - 30000, deaths: 0, deathsUnknown: false, loading: null }] };

function commands(storeRead, writes) {
  return {
    start_watch: () => me,
    get_game_running: () => true,
    store_read: storeRead,
    store_write: (args) => { writes.push(args); return null; },
    currency_rates: () => null,
  };
}

const ev = (payload) => ({ ts: '2026/01/01 10:00:00', ...payload });

test('zone events are stored in the zones document after the save delay', async () => {
  const writes = [];
  const h = await openPage('/index.html', { commands: commands(() => JSON.stringify(stored), writes), storage: base });
  const { page } = h;
  await page.waitForFunction(() => document.getElementById('h-name').textContent === 'Me');
  await page.click('.nav[data-page="zones"]');
  await page.waitForFunction(() => document.getElementById('zh-count').textContent === '1');
  await h.fire('log-event', ev({ type: 'zone', code: 'MapCrypt', level: 70, seed: 5 }));
  await h.fire('log-event', ev({ type: 'scene', name: '<b>Crypt</b>' }));
  await h.fire('log-event', ev({ type: 'death', name: 'Me' }));
  await page.waitForFunction(() => document.getElementById('zh-count').textContent === '2');
  // Names from the log are shown as text.
  assert.equal(await page.textContent('#zh-list tr.active td'), '<b>Crypt</b>MapCrypt');
  assert.equal(await page.evaluate(() => document.querySelectorAll('#zh-list b').length), 0);
  await new Promise((r) => setTimeout(r, 1100));
  assert.equal(writes.length, 1, 'a burst of events writes once');
  const doc = JSON.parse(writes[0].data);
  assert.equal(writes[0].name, 'zones');
  assert.deepEqual(doc.entries.map((e) => [e.code, e.name, e.deaths]), [['G1_1', 'The Riverbank', 0], ['MapCrypt', '<b>Crypt</b>', 1]]);

  await page.click('#zh-filter [data-f="campaign"]');
  assert.equal(await page.textContent('#zh-count'), '1');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('quitting writes every page\'s pending save at once, and lets the program go only once they settled', async () => {
  const writes = [];
  let settled = 0;
  const cmds = commands(({ name }) => (name === 'zones' ? JSON.stringify(stored) : null), writes);
  cmds.store_write = async (args) => {
    writes.push(args);
    await new Promise((r) => setTimeout(r, 200));
    settled += 1;
    return null;
  };
  let settledAtReady = null;
  const h = await openPage('/index.html', {
    commands: cmds, storage: base, windowOps: { quit_ready: () => { settledAtReady = settled; } },
  });
  const { page } = h;
  await page.waitForFunction(() => document.getElementById('h-name').textContent === 'Me');
  await page.click('.nav[data-page="notes"]');
  await page.click('#nt-new');
  await page.type('#nt-title', 'last words');
  await h.fire('log-event', ev({ type: 'zone', code: 'G1_2', level: 2, seed: 1 }));
  const before = writes.length;
  await h.fire('quit-requested', null);
  await page.waitForFunction(() => true);
  const atQuit = writes.slice(before);
  assert.deepEqual(atQuit.map((w) => w.name).sort(), ['notes', 'zones'], 'both written without waiting for their delays');
  assert.ok(JSON.parse(atQuit.find((w) => w.name === 'zones').data).entries.some((e) => e.code === 'G1_2'));
  assert.match(atQuit.find((w) => w.name === 'notes').data, /last words/);
  await new Promise((r) => setTimeout(r, 400));
  assert.equal(h.windowOps.filter((o) => o.op === 'quit_ready').length, 1);
  assert.equal(settledAtReady, before + 2, 'let go once every write settled');
  await new Promise((r) => setTimeout(r, 1000));
  assert.equal(writes.length, before + 2, 'the cancelled delayed saves do not write again');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a zones document that cannot be read is never written over, and the player is told', async () => {
  for (const failing of [() => { throw 'io: permission denied'; }, () => '{"version":1,"entries":[{"code"']) {
    const writes = [];
    let read = failing;
    const h = await openPage('/index.html', { commands: commands((a) => read(a), writes), storage: base });
    const { page } = h;
    await page.waitForFunction(() => document.getElementById('h-name').textContent === 'Me');
    await page.click('.nav[data-page="zones"]');
    await page.waitForSelector('#zh-read-error:not([hidden])');
    assert.notEqual(await page.textContent('#zh-read-error-text'), '');
    await h.fire('log-event', ev({ type: 'zone', code: 'G2_1', level: 16, seed: null }));
    await page.waitForFunction(() => document.getElementById('zh-count').textContent === '1');
    await new Promise((r) => setTimeout(r, 1100));
    assert.deepEqual(writes, [], 'nothing is written while the stored history is unreadable');

    // Once the document reads again, this run's entries are added to it.
    read = () => JSON.stringify(stored);
    await h.fire('log-event', ev({ type: 'zone', code: 'G2_2', level: 17, seed: null }));
    await new Promise((r) => setTimeout(r, 1100));
    assert.equal(writes.length, 1);
    assert.deepEqual(JSON.parse(writes[0].data).entries.map((e) => e.code), ['G1_1', 'G2_1', 'G2_2']);
    assert.equal(await page.isHidden('#zh-read-error'), true);
    assert.deepEqual(h.errors, []);
    await h.close();
  }
});

test('clearing an unreadable zone history says so and replaces it only after a confirm; try again reads it back', async () => {
  const writes = [];
  let read = () => { throw 'io: permission denied'; };
  const h = await openPage('/index.html', { commands: commands((a) => read(a), writes), storage: base });
  const { page } = h;
  await page.waitForFunction(() => document.getElementById('h-name').textContent === 'Me');
  await page.click('.nav[data-page="zones"]');
  await page.waitForSelector('#zh-read-error:not([hidden])');
  await h.fire('log-event', ev({ type: 'zone', code: 'G2_1', level: 16, seed: null }));
  await h.fire('log-event', ev({ type: 'zone', code: 'G2_2', level: 17, seed: null }));
  await page.waitForFunction(() => document.getElementById('zh-count').textContent === '2');

  // Clear: the player is told what it means; cancelling keeps everything.
  await page.click('#zh-clear');
  await page.waitForSelector('.dlg');
  assert.match(await page.textContent('.dlg-msg'), /cannot be read/);
  await page.click('.dlg [data-r="0"]');
  await page.waitForSelector('.dlg-back', { state: 'detached' });
  assert.equal(await page.textContent('#zh-count'), '2');
  assert.deepEqual(writes, []);
  // Confirmed: the stored document is replaced by a cleared history (the
  // zone the player is in stays, as clearing always keeps it).
  await page.click('#zh-clear');
  await page.click('.dlg [data-r="1"]');
  await page.waitForFunction(() => document.getElementById('zh-count').textContent === '1');
  await page.waitForFunction(() => document.getElementById('zh-read-error').hidden);
  assert.equal(writes.length, 1);
  assert.deepEqual(JSON.parse(writes[0].data).entries.map((e) => e.code), ['G2_2']);
  await h.close();

  // Try again: once the document reads, this run's entries join it.
  const writes2 = [];
  read = () => { throw 'io: busy'; };
  const h2 = await openPage('/index.html', { commands: commands((a) => read(a), writes2), storage: base });
  await h2.page.waitForFunction(() => document.getElementById('h-name').textContent === 'Me');
  await h2.page.click('.nav[data-page="zones"]');
  await h2.page.waitForSelector('#zh-read-error:not([hidden])');
  assert.equal(await h2.page.textContent('#zh-retry'), 'Try again');
  await h2.fire('log-event', ev({ type: 'zone', code: 'G2_2', level: 17, seed: null }));
  read = () => JSON.stringify(stored);
  await h2.page.click('#zh-retry');
  await h2.page.waitForFunction(() => document.getElementById('zh-read-error').hidden);
  await h2.page.waitForFunction(() => document.getElementById('zh-count').textContent === '2');
  assert.deepEqual(h.errors.concat(h2.errors), []);
  await h2.close();
});

test('a save still reading the unreadable history when the player confirms clearing it gives way: one write, of the cleared list', async () => {
  // Whether that late read then fails or finds the document readable.
  for (const late of [() => { throw 'io: busy'; }, () => JSON.stringify(stored)]) {
    const writes = [];
    let reads = 0;
    let release;
    const held = new Promise((r) => { release = r; });
    // The read at start fails; the timer's save reads again and is held there.
    const read = async ({ name }) => {
      if (name !== 'zones') return null;
      reads += 1;
      if (reads === 2) {
        await held;
        return late();
      }
      throw 'io: permission denied';
    };
    const h = await openPage('/index.html', { commands: commands(read, writes), storage: base });
    const { page } = h;
    await page.waitForFunction(() => document.getElementById('h-name').textContent === 'Me');
    await page.click('.nav[data-page="zones"]');
    await page.waitForSelector('#zh-read-error:not([hidden])');
    await h.fire('log-event', ev({ type: 'zone', code: 'G2_1', level: 16, seed: null }));
    await h.fire('log-event', ev({ type: 'zone', code: 'G2_2', level: 17, seed: null }));
    for (const until = Date.now() + 5000; reads < 2 && Date.now() < until;) await new Promise((r) => setTimeout(r, 20));
    assert.equal(reads, 2, 'the timer\'s save is reading');
    await page.click('#zh-clear');
    await page.click('.dlg [data-r="1"]');
    await page.waitForFunction(() => document.getElementById('zh-count').textContent === '1');
    for (const until = Date.now() + 3000; !writes.length && Date.now() < until;) await new Promise((r) => setTimeout(r, 20));
    release();
    await new Promise((r) => setTimeout(r, 1200));
    assert.equal(writes.length, 1, 'the held save does not write');
    assert.deepEqual(JSON.parse(writes[0].data).entries.map((e) => e.code), ['G2_2']);
    assert.equal(await page.textContent('#zh-count'), '1');
    assert.equal(await page.isHidden('#zh-read-error'), true);
    assert.deepEqual(h.errors, []);
    await h.close();
  }
});

test('the session page counts log events and survives a broken stored record', async () => {
  for (const session of [undefined, '{"deaths":"lots","runs":7}', 'not json']) {
    const storage = { ...base };
    if (session !== undefined) storage.session = session;
    const h = await openPage('/index.html', { commands: commands(() => null, []), storage });
    const { page } = h;
    await page.waitForFunction(() => document.getElementById('h-name').textContent === 'Me');
    assert.equal(await page.textContent('#hs-deaths'), '0');
    await h.fire('log-event', ev({ type: 'zone', code: 'MapA', level: 70, seed: 1 }));
    await h.fire('log-event', ev({ type: 'death', name: 'Me' }));
    await h.fire('log-event', ev({ type: 'death', name: 'Someone' }));
    await h.fire('log-event', ev({ type: 'level', name: 'Me', class: 'Monk', level: 31 }));
    assert.equal(await page.textContent('#hs-deaths'), '1');
    assert.equal(await page.textContent('#hs-levels'), '+1');
    await page.click('.nav[data-page="session"]');
    assert.equal(await page.textContent('#m-count'), '1');
    assert.equal(await page.textContent('#m-deaths'), '1');
    const saved = JSON.parse(await page.evaluate(() => localStorage.getItem('session')));
    assert.equal(saved.deaths, 1);
    assert.equal(saved.runs[0].code, 'MapA');

    // New session: Enter confirms the (non-destructive) question at once.
    await page.click('#btn-session-reset');
    await page.waitForSelector('.dlg');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.dlg-back', { state: 'detached' });
    assert.equal(await page.textContent('#s-deaths'), '0');
    assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('session'))).runs.length, 0);
    assert.deepEqual(h.errors, [], String(session));
    await h.close();
  }
});

test('the session clock stands still while the game is in front and catches up at once when it goes behind', async () => {
  const h = await openPage('/index.html', { commands: commands(() => null, []), storage: base });
  const { page } = h;
  await page.waitForFunction(() => document.getElementById('h-name').textContent === 'Me');
  // A running session: the home tile's clock ticks each second.
  const first = await page.textContent('#hs-total');
  await page.waitForFunction((t) => document.getElementById('hs-total').textContent !== t, first, { timeout: 3000 });

  await h.fire('game-focus', true);
  await page.evaluate(() => {
    window.__changes = 0;
    new MutationObserver((m) => { window.__changes += m.length; })
      .observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  });
  const frozen = await page.textContent('#hs-total');
  await new Promise((r) => setTimeout(r, 2500));
  assert.equal(await page.evaluate(() => window.__changes), 0, 'nothing is redrawn behind the game');
  assert.equal(await page.textContent('#hs-total'), frozen);

  await h.fire('game-focus', false);
  assert.notEqual(await page.textContent('#hs-total'), frozen, 'the clock is right as soon as the window can be seen');

  // The game ends: the session's clock stops, and nothing wakes to redraw it.
  await h.fire('game-running', false);
  await page.evaluate(() => { window.__changes = 0; });
  const stopped = await page.textContent('#hs-total');
  await new Promise((r) => setTimeout(r, 2500));
  assert.equal(await page.evaluate(() => window.__changes), 0);
  assert.equal(await page.textContent('#hs-total'), stopped);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a zone being played: each second moves its row and the total, the other rows stay as drawn; entries too old leave at the save', async () => {
  const now = Date.now();
  const entries = Array.from({ length: 6000 }, (_, i) => ({
    code: `G1_${i % 9}`, name: `Zone ${i}`, level: 1, seed: null, kind: 'campaign', char: 'Me',
    enter: now - 86400000 + i * 10000, leave: now - 86400000 + i * 10000 + 5000, deaths: 0, deathsUnknown: false, loading: null,
  }));
  const writes = [];
  const h = await openPage('/index.html', { commands: commands(() => JSON.stringify({ version: 1, entries }), writes), storage: base });
  const { page } = h;
  await page.waitForFunction(() => document.getElementById('h-name').textContent === 'Me');
  await page.click('.nav[data-page="zones"]');
  await page.waitForFunction(() => document.getElementById('zh-count').textContent === '6000');
  // 6,000 stays of 5 s each.
  assert.equal(await page.textContent('#zh-time'), '8:20:00');
  await h.fire('log-event', ev({ type: 'zone', code: 'G2_1', level: 16, seed: 1 }));
  await h.fire('log-event', ev({ type: 'scene', name: 'Vastiri' }));
  // The save keeps the newest 5,000 (and the zone being played): the page follows.
  await page.waitForFunction(() => document.getElementById('zh-count').textContent === '5000', null, { timeout: 3000 });
  const old = await page.evaluateHandle(() => document.querySelector('#zh-list tr[aria-rowindex="3"]'));
  // 4,999 stays of 5 s and the one being played.
  await page.waitForFunction(() => document.querySelector('#zh-list tr.active td.r').textContent === '0:02'
    && document.getElementById('zh-time').textContent === '6:56:37', null, { timeout: 5000 });
  assert.equal(await page.evaluate((row) => row.isConnected && row === document.querySelector('#zh-list tr[aria-rowindex="3"]'), old), true,
    'the other rows are not drawn again');
  assert.equal(await page.textContent('#zh-list tr[aria-rowindex="3"] .zh-name'), 'Zone 5999G1_5');
  assert.equal(await page.getAttribute('.zh-table', 'aria-rowcount'), '301');
  // The game ends: the row is closed and the clock stands.
  await h.fire('game-running', false);
  await page.waitForFunction(() => !document.querySelector('#zh-list tr.active'));
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('play time is written every 30 s while the game runs and at quit; without the game the session writes nothing', async () => {
  let running = false;
  const cmds = { ...commands(() => null, []), get_game_running: () => running };
  const h = await openPage('/index.html', { commands: cmds, storage: base, clock: new Date('2026-12-26T12:00:00Z') });
  const { page } = h;
  await page.waitForFunction(() => document.getElementById('h-name').textContent === 'Me');
  const stored = () => page.evaluate(() => localStorage.getItem('session'));
  const playMs = async () => JSON.parse(await stored()).playMs;
  await page.clock.runFor(10_000);

  // No game: the record stays as written when the running state was applied.
  const idle = await stored();
  await page.clock.runFor(95_000);
  assert.equal(await stored(), idle);

  // The game starts: a save within 30 s, then one every 30 s.
  running = true;
  const pageNow = () => page.evaluate(() => Date.now());
  const started = await pageNow();
  await h.fire('game-running', true);
  assert.equal(await playMs(), 0);
  await page.clock.runFor(30_000);
  const first = await playMs();
  assert.ok(first > 0 && first <= 30_000, String(first));
  await page.clock.runFor(30_000);
  assert.equal(await playMs(), first + 30_000);

  // Quitting between two saves loses none of the play time.
  await page.clock.runFor(20_000);
  await h.fire('quit-requested', null);
  const atQuit = await playMs();
  const played = (await pageNow()) - started;
  assert.ok(atQuit <= played && atQuit > played - 1000, `${atQuit} of ${played}`);

  // The game ends: play time is written once and then nothing wakes to write it.
  await page.clock.runFor(5_000);
  await h.fire('game-running', false);
  assert.ok(await playMs() >= atQuit + 5_000);
  const ended = await stored();
  await page.clock.runFor(120_000);
  assert.equal(await stored(), ended);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('with thousands of entries only the rows near the view are drawn, the right ones in order wherever the page is scrolled', async () => {
  const now = Date.now();
  const kinds = ['map', 'campaign', 'town'];
  const entries = Array.from({ length: 3000 }, (_, i) => ({
    code: `C${i}`, name: `Zone ${i}`, level: i % 80, seed: null, kind: kinds[i % 3], char: 'Me',
    enter: now - 86400000 + i * 1000, leave: now - 86400000 + i * 1000 + 500, deaths: 0, deathsUnknown: false, loading: null,
  }));
  const h = await openPage('/index.html', { commands: commands(() => JSON.stringify({ version: 1, entries }), []), storage: base });
  const { page } = h;
  await page.waitForFunction(() => document.getElementById('h-name').textContent === 'Me');
  await page.click('.nav[data-page="zones"]');
  await page.waitForFunction(() => document.getElementById('zh-count').textContent === '3000');
  // What the player sees: the rows under points down the view, by position in the list.
  const seen = () => page.evaluate(() => {
    const box = document.querySelector('main.content').getBoundingClientRect();
    const body = document.getElementById('zh-list').getBoundingClientRect();
    const x = body.left + 60;
    const out = [];
    for (let y = Math.max(box.top, body.top) + 2; y < Math.min(box.bottom, body.bottom); y += 10) {
      const row = document.elementFromPoint(x, y)?.closest('tr');
      const at = row && row.getAttribute('aria-rowindex');
      out.push(at ? [Number(at), [...row.querySelector('.zh-name').childNodes].find((n) => n.nodeType === Node.TEXT_NODE).data] : null);
    }
    return out;
  });
  const inOrder = (rows, byIndex) => {
    assert.ok(rows.length > 5);
    assert.ok(rows.every((r) => r !== null), 'no gap in view');
    for (let i = 1; i < rows.length; i++) assert.ok(rows[i][0] === rows[i - 1][0] || rows[i][0] === rows[i - 1][0] + 1, `${rows[i - 1]} → ${rows[i]}`);
    for (const [at, name] of rows) assert.equal(name, byIndex(at));
  };
  const all = (at) => `Zone ${2999 - (at - 2)}`;
  const table = () => page.evaluate(() => ({
    count: document.querySelector('.zh-table').getAttribute('aria-rowcount'),
    drawn: document.querySelectorAll('#zh-list tr[aria-rowindex]').length,
  }));
  const atTop = await seen();
  assert.equal(atTop[0][0], 2);
  inOrder(atTop, all);
  let t = await table();
  assert.equal(t.count, '301', 'a screen reader hears of every row');
  assert.ok(t.drawn < 60, `${t.drawn} rows drawn`);

  // Scrolled half way, then to the end by the keyboard, as a player does.
  await page.evaluate(() => {
    const c = document.querySelector('main.content');
    c.scrollTop = c.scrollHeight / 2;
  });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const middle = await seen();
  assert.ok(middle[0][0] > 100 && middle[0][0] < 220, String(middle[0]));
  inOrder(middle, all);
  await page.click('#zh-list tr[aria-rowindex] .zh-name');
  await page.keyboard.press('End');
  await page.waitForFunction(() => Boolean(document.querySelector('#zh-list tr[aria-rowindex="301"]')));
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const end = await seen();
  assert.equal(end.at(-1)[0], 301);
  assert.equal(end.at(-1)[1], 'Zone 2700');
  inOrder(end, all);
  t = await table();
  assert.ok(t.drawn < 60, `${t.drawn} rows drawn`);

  // A zone entered while the end of the list is in view; back at the top its row ticks.
  await h.fire('log-event', ev({ type: 'zone', code: 'MapLive', level: 70, seed: 1 }));
  await page.waitForFunction(() => document.getElementById('zh-count').textContent === '3001');
  assert.equal(await page.$('#zh-list tr.active'), null);
  inOrder(await seen(), (at) => (at === 2 ? 'MapLive' : `Zone ${2999 - (at - 3)}`));
  await page.keyboard.press('Home');
  await page.waitForFunction(() => document.querySelector('#zh-list tr.active td.r')?.textContent === '0:01', null, { timeout: 4000 });
  const live = await page.evaluate(() => document.querySelector('#zh-list tr.active').getAttribute('aria-rowindex'));
  assert.equal(live, '2');

  // The filter keeps the order; the rows drawn are those of the kind.
  await page.click('#zh-filter [data-f="map"]');
  await page.waitForFunction(() => document.getElementById('zh-count').textContent === '1001');
  const maps = await seen();
  inOrder(maps, (at) => (at === 2 ? 'MapLive' : `Zone ${2997 - 3 * (at - 3)}`));
  assert.deepEqual(await page.$$eval('#zh-list tr[aria-rowindex] td:nth-child(2)', (tds) => [...new Set(tds.map((td) => td.textContent))]), ['Maps']);

  // In the other language the rows drawn say so too.
  await page.click('.nav[data-page="settings"]');
  await page.click('#lang [data-lang="tr"]');
  await page.click('.nav[data-page="zones"]');
  await page.waitForFunction(() => document.querySelector('.zh-table th').textContent === 'Bölge');
  assert.deepEqual(await page.$$eval('#zh-list tr[aria-rowindex] td:nth-child(2)', (tds) => [...new Set(tds.map((td) => td.textContent))]), ['Haritalar']);
  inOrder(await seen(), (at) => (at === 2 ? 'MapLive' : `Zone ${2997 - 3 * (at - 3)}`));
  assert.deepEqual(h.errors, []);
  await h.close();
});
