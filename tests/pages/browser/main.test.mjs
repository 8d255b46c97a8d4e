import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, shutdown, startQuietService } from '../harness.mjs';
import { guideActs } from '../../../frontend/assets/guide.js';

// The service stands in on loopback and has no rates, so the title bar falls
// back to the native command.
const serviceUrl = await startQuietService();
after(shutdown);

const game = {
  zone: 'G1_2', zone_level: 2, zone_name: 'Clearfell', char_name: 'ana', char_class: 'Blood Mage',
  char_level: 12, log_path: '/x/Client.txt',
};

const base = { apiUrl: serviceUrl, lang: 'en' };

function commands(extra = {}) {
  return {
    start_watch: () => game,
    get_game_running: () => false,
    store_read: () => null,
    store_write: () => null,
    currency_rates: () => ({ league: 'Dawn', hour: 1_700_000_000, exalted: 99.96, chaos: 0.5 }),
    ...extra,
  };
}

const visibleBody = (page) => page.evaluate(
  () => [...document.querySelectorAll('section.page')].filter((s) => !s.hidden).map((s) => s.dataset.body));
const activeNav = (page) => page.evaluate(
  () => [...document.querySelectorAll('.nav.active')].map((n) => n.dataset.page));
const textOf = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);

test('start-up watches the stored log path and shows the character, zone and act', async () => {
  const h = await openPage('/index.html', {
    commands: commands(),
    storage: { ...base, logPath: JSON.stringify('  /games/Client.txt '), 'progress:ana': JSON.stringify({ visited: { G1_1: true, G1_2: true, G1_3: true, G1_town: true } }) },
  });
  const { page } = h;
  await page.waitForFunction(() => document.getElementById('h-name').textContent === 'ana');
  const watch = h.calls.find((c) => c.name === 'start_watch');
  assert.deepEqual(watch.args, { custom: '  /games/Client.txt ' });
  assert.ok(h.calls.some((c) => c.name === 'get_game_running'));
  assert.equal(await page.inputValue('#log-path'), '  /games/Client.txt ');
  assert.equal(await textOf(page, 'h-level'), '12');
  assert.match(await textOf(page, 'h-zone'), /^Clearfell · .+ 2$/);
  assert.equal(await page.getAttribute('#h-emblem img', 'src'), '/portraits/blood-mage.svg');
  assert.equal(await page.isHidden('#log-tile'), true);
  // Act 1 of the guide: the town is not counted, nor are the four side zones.
  assert.equal(await page.isVisible('#h-act'), true);
  assert.equal(await textOf(page, 'h-act-count'), '3 / 15');
  assert.deepEqual(await visibleBody(page), ['home']);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('before the first paint only the shown page has its icons; a hidden page has them as soon as it is shown, and every page once the window has loaded', async () => {
  const h = await openPage('/index.html', {
    commands: commands(),
    storage: base,
    // Runs when the modules have, before the load event.
    initScript: () => document.addEventListener('DOMContentLoaded', () => {
      const left = (body) => document.querySelectorAll(`section[data-body="${body}"] i[data-icon]`).length;
      const seen = { home: left('home'), session: left('session'), clips: left('clips') };
      document.querySelector('.nav[data-page="clips"]').click();
      window.__iconsAtStart = { ...seen, clipsShown: left('clips') };
    }),
  });
  const { page } = h;
  await page.waitForFunction(() => window.__iconsAtStart);
  const start = await page.evaluate(() => window.__iconsAtStart);
  assert.equal(start.home, 0);
  assert.ok(start.session > 0 && start.clips > 0, JSON.stringify(start));
  assert.equal(start.clipsShown, 0);
  assert.ok(await page.locator('section[data-body="clips"] svg.ic').count() >= 3);
  await page.waitForFunction(() => document.readyState === 'complete' && !document.querySelector('i[data-icon]'));
  assert.ok(await page.locator('section[data-body="session"] svg.ic').count() >= 6);
  assert.deepEqual(await visibleBody(page), ['clips']);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('the window is drawn first with its texts in place: the markup stays undrawn until start-up has filled them in', async () => {
  const h = await openPage('/index.html', {
    commands: commands(),
    storage: base,
    initScript: () => {
      document.addEventListener('readystatechange', () => {
        if (document.readyState === 'interactive') window.__atParse = document.documentElement.className;
      });
      document.addEventListener('DOMContentLoaded', () => {
        window.__atStart = { starting: document.documentElement.classList.contains('starting'),
          title: document.querySelector('[data-i18n]').textContent };
      });
    },
  });
  const { page } = h;
  await page.waitForFunction(() => window.__atStart);
  assert.equal(await page.evaluate(() => window.__atParse), 'starting');
  const start = await page.evaluate(() => window.__atStart);
  assert.equal(start.starting, false);
  assert.notEqual(start.title, '');
  // While starting, nothing of the body is laid out.
  const undrawn = await page.evaluate(() => {
    document.documentElement.classList.add('starting');
    const none = [...document.body.children].every((e) => getComputedStyle(e).display === 'none');
    document.documentElement.classList.remove('starting');
    return none;
  });
  assert.equal(undrawn, true);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a failing start_watch shows its text in the log tile and the window keeps working', async () => {
  const h = await openPage('/index.html', {
    commands: commands({ start_watch: () => { throw 'Client.txt bulunamadı / not found'; } }),
    storage: base,
  });
  const { page } = h;
  await page.waitForSelector('#log-tile:not([hidden])');
  assert.equal(await textOf(page, 'log-status'), 'Client.txt bulunamadı / not found');
  assert.equal(await textOf(page, 'h-emblem'), '?');
  assert.equal(await textOf(page, 'h-level'), '—');
  assert.equal(await textOf(page, 'h-zone'), '—');
  assert.equal(await page.isHidden('#h-act'), true);
  await page.click('.nav[data-page="about"]');
  assert.deepEqual(await visibleBody(page), ['about']);
  // A game-state event later fills the page.
  await h.fire('game-state', { ...game, char_class: 'Witch hunter ', char_name: 'bob' });
  assert.equal(await textOf(page, 'h-name'), 'bob');
  assert.equal(await textOf(page, 'h-emblem'), 'B', 'an unknown class shows the initial');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('the rail switches pages, collapses groups across restarts and follows open-page', async () => {
  const h = await openPage('/index.html', { commands: commands(), storage: { ...base, railCollapsed: '["tools"]' } });
  const { page } = h;
  await page.waitForFunction(() => document.getElementById('h-name').textContent === 'ana');
  assert.equal(await page.isHidden('.rail-items[data-group="tools"]'), true);

  await page.click('.nav[data-page="guides:boss"]');
  assert.deepEqual(await visibleBody(page), ['guides']);
  assert.deepEqual(await activeNav(page), ['guides:boss']);

  await page.click('.rail-group[data-group="info"]');
  assert.equal(await page.isHidden('.rail-items[data-group="info"]'), true);
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('railCollapsed'))).sort(), ['info', 'tools']);

  await h.fire('open-page', 'market');
  assert.deepEqual(await visibleBody(page), ['market']);
  assert.equal(await page.isVisible('.rail-items[data-group="tools"]'), true, 'the group of the shown page opens');
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('railCollapsed'))), ['info']);

  await h.fire('open-page', 'no-such-page');
  assert.deepEqual(await visibleBody(page), ['market']);

  // After a restart the stored set stands.
  await page.reload();
  await page.waitForFunction(() => document.getElementById('h-name').textContent === 'ana');
  assert.equal(await page.isHidden('.rail-items[data-group="info"]'), true);
  assert.deepEqual(await visibleBody(page), ['home']);

  await page.keyboard.press('Alt+ArrowLeft'); // nothing to close on home
  assert.deepEqual(await visibleBody(page), ['home']);
  assert.deepEqual(h.errors, []);
  await h.close();

  const bad = await openPage('/index.html', { commands: commands(), storage: { ...base, railCollapsed: '[tools' } });
  await bad.page.waitForFunction(() => document.getElementById('h-name').textContent === 'ana');
  assert.equal(await bad.page.evaluate(() => document.querySelectorAll('.rail-items[hidden]').length), 0);
  assert.deepEqual(bad.errors, []);
  await bad.close();
});

test('title bar: window buttons, focus pill and Divine rates', async () => {
  const h = await openPage('/index.html', { commands: commands(), storage: base });
  const { page } = h;
  await page.waitForSelector('#tb-rates:not([hidden])');
  assert.equal(await page.evaluate(() => [...document.querySelectorAll('#tb-rates b')].map((b) => b.textContent).join(' ')), '1 100 0.5');
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#tb-rates img')].map((i) => i.getAttribute('src'))),
    ['/currency/divine.png', '/currency/exalted.png', '/currency/chaos.png']);
  assert.match(await page.getAttribute('#tb-rates', 'title'), /Dawn/);
  // The currency pictures (the title bar's, the hidden converter's) are
  // asked for only once the window has loaded: they do not hold up its start.
  await page.waitForFunction(() => document.querySelectorAll('#cc-out .cc-row img').length > 0);
  const asked = await page.evaluate(() => {
    const loaded = performance.getEntriesByType('navigation')[0].loadEventEnd;
    return performance.getEntriesByType('resource').filter((e) => e.name.includes('/currency/')).map((e) => e.startTime >= loaded);
  });
  assert.ok(asked.length >= 3 && asked.every(Boolean), JSON.stringify(asked));

  await page.click('#win-min');
  await page.click('#win-max');
  await page.click('#win-close');
  const ops = h.windowOps.map((o) => o.op);
  for (const op of ['minimize', 'toggle_maximize', 'close']) assert.ok(ops.includes(op), op);

  await h.fire('game-focus', true);
  assert.equal(await page.evaluate(() => document.getElementById('pill-game').classList.contains('on')), true);
  assert.equal(await page.evaluate(() => document.getElementById('t-game').classList.contains('on')), true);
  await h.fire('game-focus', false);
  assert.equal(await page.evaluate(() => document.getElementById('pill-game').classList.contains('on')), false);

  // Links to the outside go to the default browser; the page stays.
  const url = page.url();
  await page.click('.nav[data-page="about"]');
  await page.click('.about-links a >> nth=1');
  assert.equal(page.url(), url);
  assert.deepEqual(h.opened, ['https://morvi.app/']);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('settings: the language switch reaches every window, the log path is stored as typed', async () => {
  const h = await openPage('/index.html', { commands: commands(), storage: { ...base, lang: 'tr' } });
  const { page } = h;
  await page.waitForFunction(() => document.getElementById('h-name').textContent === 'ana');
  await page.click('.nav[data-page="settings"]');
  assert.equal(await page.evaluate(() => document.querySelector('#lang .active').dataset.lang), 'tr');
  const trZone = await textOf(page, 'h-zone');
  await page.click('#lang [data-lang="en"]');
  assert.deepEqual(h.emitted.filter((e) => e.name === 'lang-changed'), [{ name: 'lang-changed', payload: 'en' }]);
  assert.equal(await page.evaluate(() => localStorage.getItem('lang')), 'en');
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
  assert.equal(await page.evaluate(() => document.querySelector('#lang .active').dataset.lang), 'en');
  assert.notEqual(await textOf(page, 'h-zone'), trZone, 'texts built in code are redrawn');

  await page.fill('#log-path', ' C:/Games/Client.txt');
  await page.click('#btn-save');
  assert.equal(await page.evaluate(() => localStorage.getItem('logPath')), JSON.stringify(' C:/Games/Client.txt'));
  assert.notEqual(await textOf(page, 'save-status'), '');
  assert.equal(h.calls.filter((c) => c.name === 'start_watch').length, 1, 'saving does not restart the watcher');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('progress reset asks first, keeps the progress on cancel and removes it on confirm', async () => {
  const progress = JSON.stringify({ visited: { G1_1: true, G1_2: true } });
  const h = await openPage('/index.html', { commands: commands(), storage: { ...base, 'progress:ana': progress } });
  const { page } = h;
  await page.waitForFunction(() => document.getElementById('h-act-count').textContent.startsWith('2 /'));
  await page.click('.nav[data-page="settings"]');

  for (const cancel of [() => page.keyboard.press('Escape'), () => page.click('.dlg [data-r="0"]'),
    () => page.mouse.click(5, 5), () => page.keyboard.press('Enter')]) {
    await page.click('#btn-reset');
    await page.waitForSelector('.dlg');
    // A destructive question starts on the cancelling button, so Enter cancels.
    assert.equal(await page.evaluate(() => document.activeElement.dataset.r), '0');
    await cancel();
    await page.waitForSelector('.dlg-back', { state: 'detached' });
    assert.equal(await page.evaluate(() => localStorage.getItem('progress:ana')), progress);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'btn-reset');
  }
  assert.equal(h.emitted.filter((e) => e.name === 'progress-reset').length, 0);

  await page.click('#btn-reset');
  await page.click('.dlg [data-r="1"]');
  await page.waitForSelector('.dlg-back', { state: 'detached' });
  assert.equal(await page.evaluate(() => localStorage.getItem('progress:ana')), null);
  assert.equal(h.emitted.filter((e) => e.name === 'progress-reset').length, 1);
  assert.match(await textOf(page, 'h-act-count'), /^0 \//);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('the dialog keeps the focus inside, escapes its texts and maps each answer', async () => {
  const h = await openPage('/index.html', { commands: commands(), storage: base });
  const { page } = h;
  await page.waitForSelector('#log-path', { state: 'attached' });
  const open = (fn, opts) => page.evaluate(([f, o]) => {
    window.__answer = undefined;
    import('/assets/main/dialog.js').then((m) => m[f](o)).then((v) => { window.__answer = v; });
  }, [fn, opts]);
  const answer = async () => {
    await page.waitForFunction(() => window.__answer !== undefined);
    return page.evaluate(() => window.__answer);
  };

  await open('promptDialog', { title: '<b>bold</b> & co', message: '"quoted" <i>', placeholder: '<x>' });
  await page.waitForSelector('.dlg textarea');
  assert.equal(await page.textContent('#dlg-title'), '<b>bold</b> & co');
  assert.equal(await page.textContent('.dlg-msg'), '"quoted" <i>');
  assert.equal(await page.getAttribute('.dlg textarea', 'placeholder'), '<x>');
  assert.equal(await page.evaluate(() => document.activeElement.tagName), 'TEXTAREA');
  const order = [];
  for (const key of ['Tab', 'Tab', 'Tab', 'Shift+Tab']) {
    await page.keyboard.press(key);
    order.push(await page.evaluate(() => document.activeElement.dataset.r || document.activeElement.tagName));
  }
  assert.deepEqual(order, ['0', '1', 'TEXTAREA', '1']);
  await page.focus('.dlg textarea');
  await page.keyboard.type('line one');
  await page.keyboard.press('Shift+Enter');
  await page.keyboard.type('two');
  assert.equal(await page.inputValue('.dlg textarea'), 'line one\ntwo');
  await page.keyboard.press('Enter');
  assert.equal(await answer(), 'line one\ntwo');

  await open('promptDialog', { title: 'blank' });
  await page.waitForSelector('.dlg textarea');
  await page.keyboard.type('   ');
  await page.keyboard.press('Enter');
  assert.equal(await answer(), '', 'only blanks confirm as the empty text');

  await open('promptDialog', { title: 'long', max: 5 });
  await page.waitForSelector('.dlg textarea');
  await page.keyboard.type('abcdefgh');
  assert.equal(await page.inputValue('.dlg textarea'), 'abcde');
  await page.click('.dlg-head'); // a press inside the box does not close it
  assert.equal(await page.isVisible('.dlg'), true);
  await page.mouse.click(3, 300);
  assert.equal(await answer(), null, 'the backdrop cancels whatever the text holds');

  await open('confirmDialog', { title: 'plain' });
  await page.waitForSelector('.dlg');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.r), '1');
  await page.keyboard.press('Enter');
  assert.equal(await answer(), true);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.dlg-back').length), 0);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('the service token leaves local storage for the native store; a session-only store is announced', async () => {
  const h = await openPage('/index.html', { commands: commands(), storage: { ...base, apiToken: 'legacy' } });
  const { page } = h;
  await page.waitForFunction(() => localStorage.getItem('apiToken') === null);
  assert.deepEqual(h.windowOps.filter((o) => o.op.startsWith('token_')),
    [{ op: 'token_get', args: {} }, { op: 'token_set', args: { token: 'legacy' } }]);
  assert.equal(await page.isHidden('#api-session-row'), true);

  // The native side answers that no secret store is there.
  await page.addInitScript(() => {
    const b = window.__morviBridge;
    const op = b.windowOp;
    b.windowOp = (name, args) => (name === 'token_get' ? Promise.resolve({ token: 'kept', persistent: false }) : op(name, args));
  });
  await page.reload();
  await page.click('.nav[data-page="settings"]');
  await page.waitForSelector('#api-session-row:not([hidden])');
  assert.notEqual(await page.textContent('#api-session-note'), '');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('the zone line, act progress and guide tile follow the zone', async () => {
  const act2 = guideActs[1].zones.filter((z) => !z.town && !z.side);
  const allAct2 = { visited: Object.fromEntries(act2.map((z) => [z.code || `name:${z.name}`, true])) };
  const full = `${act2.length} / ${act2.length}`;
  const town2 = guideActs[1].zones.find((z) => z.town);
  const h = await openPage('/index.html', { commands: commands(), storage: { ...base, 'progress:ana': JSON.stringify(allAct2) } });
  const { page } = h;
  await page.waitForFunction(() => document.getElementById('h-name').textContent === 'ana');
  const cases = [
    // [zone, zone_name, zone_level] → [zone line, act count or null, guide on]
    [['G1_1', 'The Riverbank', 1], ['The Riverbank · Area level 1', '0 / ', true]],
    [['G1_1', 'The Riverbank', 0], ['The Riverbank', '0 / ', true]],
    [['G2_99', null, 20], ['G2_99 · Area level 20', full, true]],
    [[town2.code, 'Camp', 16], ['Camp · Area level 16', full, true]],
    [['G7_1', 'Nowhere', 70], ['Nowhere · Area level 70', null, false]],
    [['MapCrypt', 'Crypt', 70], ['Crypt · Area level 70', null, false]],
    [[null, null, null], ['—', null, false]],
  ];
  for (const [[zone, zoneName, level], [line, count, on]] of cases) {
    await h.fire('game-state', { ...game, zone, zone_name: zoneName, zone_level: level });
    assert.equal(await textOf(page, 'h-zone'), line, String(zone));
    if (count === null) {
      assert.equal(await page.isHidden('#h-act'), true, String(zone));
    } else {
      assert.ok((await textOf(page, 'h-act-count')).startsWith(count), String(zone));
    }
    assert.equal(await page.evaluate(() => document.getElementById('h-overlay').classList.contains('on')), on, String(zone));
  }
  await h.fire('game-state', { ...game, zone: act2[0].code, zone_name: act2[0].name });
  assert.equal(await page.evaluate(() => document.getElementById('h-act-bar').style.width), '100%');
  assert.deepEqual(h.errors, []);
  await h.close();
});

// Where the rail's scrolling part cuts the entries, and whether an entry lies
// wholly inside it with its active bar.
const railView = (page) => page.evaluate(() => {
  const box = document.querySelector('.rail-scroll');
  const b = box.getBoundingClientRect();
  const active = document.querySelector('.rail-scroll .nav.active');
  const a = active && active.getBoundingClientRect();
  return {
    above: box.classList.contains('more-above'),
    below: box.classList.contains('more-below'),
    // The chevron strip below, the fade above.
    fade: !['none', 'normal'].includes(getComputedStyle(box, '::after').content) || getComputedStyle(box).webkitMaskImage !== 'none',
    activeInside: a ? a.top >= b.top && a.bottom <= b.bottom : null,
    // The gold bar sits 10 px left of the entry: inside the part's clip box.
    barInside: a ? a.left - 10 >= b.left : null,
  };
});

test('the rail shows that entries lie beyond its edges, and brings the shown page\'s entry into view', async () => {
  for (const viewport of [{ width: 1040, height: 680 }, { width: 860, height: 560 }]) {
    const h = await openPage('/index.html', { commands: commands(), storage: base, viewport });
    const { page } = h;
    await page.waitForFunction(() => document.getElementById('h-name').textContent === 'ana');
    let v = await railView(page);
    assert.deepEqual([v.above, v.below, v.fade, v.barInside], [false, true, true, true], JSON.stringify(viewport));

    // The market hotkey opens a page whose entry lies below the fold.
    await h.fire('open-page', 'market');
    v = await railView(page);
    assert.equal(v.activeInside, true, JSON.stringify(viewport));
    assert.equal(v.barInside, true);
    assert.equal(v.above, true);
    // Only the rail scrolled, not the window.
    assert.equal(await page.evaluate(() => document.scrollingElement.scrollTop + document.body.scrollTop), 0);

    await page.evaluate(() => { const b = document.querySelector('.rail-scroll'); b.scrollTop = b.scrollHeight; });
    await page.waitForFunction(() => !document.querySelector('.rail-scroll').classList.contains('more-below'));
    await page.click('.nav[data-page="board"]');
    assert.equal((await railView(page)).activeInside, true);

    // With every group folded nothing lies beyond: no fade.
    await page.evaluate(() => { document.querySelector('.rail-scroll').scrollTop = 0; });
    for (const g of ['general', 'info', 'tools']) await page.click(`.rail-group[data-group="${g}"]`);
    v = await railView(page);
    assert.deepEqual([v.above, v.below, v.fade], [false, false, false]);
    assert.deepEqual(h.errors, []);
    await h.close();
  }
});

test('another page opens at its top; home shows the progress the overlay stores after it rendered', async () => {
  const h = await openPage('/index.html', { commands: commands(), storage: base });
  const { page } = h;
  await page.waitForFunction(() => document.getElementById('h-name').textContent === 'ana');
  await page.click('.nav[data-page="settings"]');
  await page.evaluate(() => { document.querySelector('main.content').scrollTop = 400; });
  assert.ok(await page.evaluate(() => document.querySelector('main.content').scrollTop) > 0);
  await page.click('.nav[data-page="home"]');
  assert.equal(await page.evaluate(() => document.querySelector('main.content').scrollTop), 0);

  assert.equal(await textOf(page, 'h-act-count'), '0 / 15');
  // The overlay is another window of the same profile: its write reaches
  // this one as a storage event.
  const overlay = await page.context().newPage();
  await overlay.goto(new URL('/toast.html', page.url()).href);
  await overlay.evaluate(() => localStorage.setItem('progress:ana', JSON.stringify({ visited: { G1_1: true, G1_2: true } })));
  await page.waitForFunction(() => document.getElementById('h-act-count').textContent === '2 / 15');
  // A write made while another page was shown is read when home is shown again.
  await page.click('.nav[data-page="zones"]');
  await page.evaluate(() => { localStorage.setItem('progress:ana', JSON.stringify({ visited: { G1_1: true, G1_2: true, G1_3: true } })); });
  await page.click('.nav[data-page="home"]');
  assert.equal(await textOf(page, 'h-act-count'), '3 / 15');
  await overlay.close();
  assert.deepEqual(h.errors, []);
  await h.close();
});
