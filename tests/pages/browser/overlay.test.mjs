import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, shutdown } from '../harness.mjs';

after(shutdown);

const LOG = '/home/p/.steam/steam/steamapps/common/Path of Exile 2/logs/Client.txt';
const ana = (zone, zone_name, extra = {}) => ({ log_path: LOG, char_name: 'Ana', char_class: 'Witch', char_level: 3, zone, zone_name, ...extra });

// A window of 340 × 520 logical pixels on a 1.25 scale, that follows set_size.
function fakeWindow() {
  const w = { width: 340, height: 520, scale: 1.25 };
  w.op = (op, args) => {
    if (op === 'inner_size') return { width: Math.round(w.width * w.scale), height: Math.round(w.height * w.scale) };
    if (op === 'scale_factor') return w.scale;
    if (op === 'set_size') Object.assign(w, { width: args.width, height: args.height });
    return null;
  };
  return w;
}

async function open(state, opts = {}) {
  const win = fakeWindow();
  const h = await openPage('/overlay.html', {
    commands: { get_state: () => state, set_guide_off: () => null, set_locked: () => null, ...opts.commands },
    storage: opts.storage ?? {},
    viewport: { width: 340, height: 520 },
    windowOp: win.op,
  });
  await h.page.waitForFunction(() => document.getElementById('content').childElementCount > 0);
  return { h, win };
}

const view = (h) => h.page.evaluate(() => {
  const $ = (s) => document.querySelector(s);
  const all = (s) => [...document.querySelectorAll(s)].map((e) => e.textContent.trim());
  return {
    char: $('#char').textContent,
    text: $('#content').textContent.trim(),
    act: $('.act-head') && all('.act-head span'),
    bar: $('.act-bar div') && $('.act-bar div').style.width,
    zone: $('.zone-name') && $('.zone-name').textContent,
    sub: $('.zone-sub') && $('.zone-sub').textContent,
    warn: $('.warn') && { text: $('.warn').textContent, bad: $('.warn').classList.contains('bad') },
    steps: all('li.step'),
    done: [...document.querySelectorAll('li.step')].map((e) => e.classList.contains('done')),
    next: all('.next > li > b'),
    rewards: all('.rewards li'),
    banner: $('.banner') && $('.banner').textContent,
  };
});
async function until(fn, what) {
  for (let i = 0; i < 100; i++) {
    if (fn()) return;
    await new Promise((r) => setTimeout(r, 20));
  }
  assert.fail(what);
}

const guideOff = (h) => h.calls.filter((c) => c.name === 'set_guide_off').map((c) => c.args.off);
const stored = (h, key) => h.page.evaluate((k) => JSON.parse(localStorage.getItem(k)), key);

test('waiting lines before a zone is known, and the guide stays visible meanwhile', async () => {
  const { h } = await open({});
  assert.equal((await view(h)).text, 'Log dosyası bekleniyor…');
  await h.fire('game-state', { log_path: LOG });
  assert.equal((await view(h)).text, 'Kampanyada bir bölgeye gir, rehber otomatik açılır.');
  assert.equal((await view(h)).char, '');
  assert.deepEqual(guideOff(h), [false]);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a campaign zone: act bar, zone head, steps, next zones and rewards; ticking is stored and survives a reload', async () => {
  const { h } = await open(ana('G1_1', 'The Riverbank'));
  let v = await view(h);
  assert.equal(v.char, 'Ana · Lv 3');
  assert.deepEqual(v.act, ['Act 1 · Ogham', '1/15']);
  assert.equal(v.bar, '7%');
  assert.equal(v.zone, 'The Riverbank');
  assert.equal(v.sub, 'Bölge seviyesi 1');
  assert.equal(v.warn, null);
  assert.deepEqual(v.steps, ["The Bloated Miller'ı öldür", "Clearfell Encampment'a git"]);
  assert.deepEqual(v.next, ['Clearfell', 'Mud Burrow', 'The Grelwood']);
  assert.equal(v.rewards.length, 7);
  assert.equal(v.rewards[0], '+%10 Soğuk direnci — Clearfell');
  assert.deepEqual(await stored(h, 'progress:Ana'),
    { done: {}, visited: { G1_1: true }, last: { code: 'G1_1', name: 'The Riverbank' }, campaignDone: false });

  // Clearfell: an optional rewarded step, ticked by a click on its reward line.
  await h.fire('game-state', ana('G1_2', 'Clearfell', { char_level: 2 }));
  v = await view(h);
  assert.equal(v.steps[0], "Beira of the Rotten Pack'i öldür (opsiyonel)+%10 Soğuk direnci");
  await h.page.click('li.step[data-step="0"] .reward');
  v = await view(h);
  assert.deepEqual(v.done, [true, false]);
  assert.equal(v.rewards.length, 6);
  assert.deepEqual(v.act, ['Act 1 · Ogham', '2/15']);
  assert.deepEqual((await stored(h, 'progress:Ana')).done, { 'G1_2#0': true });
  // A click beside the steps ticks nothing.
  await h.page.click('.zone-name');
  assert.deepEqual((await view(h)).done, [true, false]);

  await h.page.reload();
  await h.page.waitForFunction(() => document.querySelectorAll('li.step').length > 0);
  v = await view(h);
  assert.equal(v.zone, 'The Riverbank'); // get_state answers the first zone again
  await h.fire('game-state', ana('G1_2', 'Clearfell'));
  assert.deepEqual((await view(h)).done, [true, false]);
  // Untick.
  await h.page.click('li.step[data-step="0"]');
  assert.deepEqual((await view(h)).done, [false, false]);
  // Each load tells the native side once.
  assert.deepEqual(guideOff(h), [false, false]);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('level advice around the zone level, towns without it, and the made-up zone of a known act', async () => {
  const { h } = await open(ana('G1_7', 'Cemetery of the Eternals'));
  const cases = [[3, { text: 'Seviyen düşük (3 < 7)', bad: true }], [14, { text: 'Bölgeden 7 level yukarıdasın', bad: false }],
    [5, null], [13, null], [null, null]];
  for (const [level, want] of cases) {
    await h.fire('game-state', ana('G1_7', 'Cemetery of the Eternals', { char_level: level }));
    assert.deepEqual((await view(h)).warn, want, String(level));
  }
  await h.fire('game-state', ana('G1_town', 'Clearfell Encampment', { char_level: 1, zone_level: 15 }));
  let v = await view(h);
  assert.deepEqual([v.sub, v.warn], ['Kasaba', null]);
  assert.equal(await h.page.locator('.zone-head svg').count(), 1);

  await h.fire('game-state', ana('G2_4_9', 'A Hidden Grove', { zone_level: 24 }));
  v = await view(h);
  assert.deepEqual([v.zone, v.sub, v.act[0]], ['A Hidden Grove', 'Bölge seviyesi 24', 'Act 2 · Vastiri']);
  assert.match(v.text, /Bu bölge rehberde yok/);
  assert.deepEqual(v.next, ['Vastiri Outskirts', 'Mawdun Quarry', 'Mawdun Mine']);
  assert.equal((await stored(h, 'progress:Ana')).visited.G2_4_9, undefined);

  await h.fire('game-state', ana('Abyss_Hub', 'Lightless Passage'));
  assert.match((await view(h)).text, /Yan bölge/);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('maps end the campaign; a hideout before that shows the last act paused', async () => {
  const { h } = await open(ana('G2_4_1', 'Keth'));
  await h.fire('game-state', ana('HideoutFelled', 'Felled Hideout'));
  let v = await view(h);
  assert.equal(v.banner, "Hideout'tasın: son Act gösteriliyor");
  assert.equal(v.zone, 'Keth');
  await h.page.click('li.step[data-step="1"]');
  assert.deepEqual((await stored(h, 'progress:Ana')).done, { 'G2_4_1#1': true });
  assert.deepEqual(guideOff(h), [false]);

  await h.fire('game-state', ana('MAPBluff', 'Bluff'));
  assert.equal((await view(h)).text, 'Kampanya rehberi kapalıHarita / endgame bölgesindesin. Rehber yalnızca Act bölgelerinde çalışır.');
  assert.equal((await stored(h, 'progress:Ana')).campaignDone, true);
  await h.fire('game-state', ana('HideoutFelled', 'Felled Hideout'));
  assert.equal((await view(h)).text, 'Kampanya rehberi kapalıBu bölge kampanyanın parçası değil.');
  await h.fire('game-state', ana('G9_x', 'Ziggurat Refuge'));
  assert.match((await view(h)).text, /Harita \/ endgame/);
  await h.fire('game-state', ana('G1_1', 'The Riverbank'));
  // Only changes are sent.
  assert.deepEqual(guideOff(h), [false, true, false]);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('characters keep their own records; a progress reset empties the current one', async () => {
  const { h } = await open(ana('G1_1', 'The Riverbank'), {
    storage: { 'progress:Bob': JSON.stringify({ visited: { G1_1: true, G1_2: true, G1_3: true } }), 'progress:_': '{bad' },
  });
  await h.fire('game-state', ana('G1_3', 'Mud Burrow', { char_name: 'Bob', char_level: null }));
  let v = await view(h);
  assert.equal(v.char, 'Bob · Lv ?');
  assert.deepEqual(v.act, ['Act 1 · Ogham', '3/15']);
  await h.fire('game-state', ana('G1_4', 'The Grelwood', { char_name: null }));
  assert.deepEqual((await view(h)).act, ['Act 1 · Ogham', '1/15']);
  assert.deepEqual((await stored(h, 'progress:_')).visited, { G1_4: true });
  assert.deepEqual(Object.keys((await stored(h, 'progress:Ana')).visited), ['G1_1']);
  assert.equal(Object.keys((await stored(h, 'progress:Bob')).visited).length, 3);

  await h.fire('game-state', ana('G1_3', 'Mud Burrow', { char_name: 'Bob' }));
  await h.page.evaluate(() => localStorage.removeItem('progress:Bob'));
  await h.fire('progress-reset', null);
  assert.deepEqual((await view(h)).act, ['Act 1 · Ogham', '0/15']);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('the language switches live, texts from the log stay text', async () => {
  const evil = '<img src=x onerror="window.__pwned=1">';
  const { h } = await open(ana('G3_99', evil, { char_name: `${evil}"&` }));
  let v = await view(h);
  assert.equal(v.zone, evil);
  assert.equal(v.char, `${evil}"& · Lv 3`);
  assert.equal(await h.page.evaluate(() => document.images.length), 1); // only the logo
  await h.fire('lang-changed', 'en');
  v = await view(h);
  assert.match(v.text, /This zone is not in the guide/);
  assert.deepEqual(v.act, ['Act 3 · Utzaal', '0/16']);
  assert.equal(await h.page.getAttribute('#btn-lock', 'title'), 'Lock: clicks pass through to the game (Ctrl+Shift+L to unlock)');
  assert.equal(await h.page.evaluate(() => document.documentElement.lang), 'en');
  await h.fire('game-state', ana('G6_town', 'All That Remains'));
  assert.equal((await view(h)).act[0], 'Act 6 · Dreams');
  assert.equal(await h.page.evaluate(() => window.__pwned), undefined);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('collapse keeps the header only and remembers the height; lock asks the native side', async () => {
  const { h, win } = await open(ana('G1_1', 'The Riverbank'), { storage: { overlayHeight: '610' } });
  await until(() => win.height === 610, 'expanded at start, at the stored height');
  assert.equal(win.width, 340);

  win.height = 480;
  await h.page.click('#btn-collapse');
  await h.page.waitForFunction(() => document.body.classList.contains('collapsed'));
  await h.page.waitForFunction(() => localStorage.getItem('overlayHeight') === '480');
  // The header alone with the panel's border.
  const header = await h.page.evaluate(() => Math.ceil(document.getElementById('header').getBoundingClientRect().height) + 2);
  assert.equal(header, 32);
  assert.deepEqual([win.width, win.height], [340, header]);
  assert.equal(await h.page.isHidden('#content'), true);
  assert.equal(await h.page.evaluate(() => localStorage.getItem('overlayCollapsed')), 'true');
  const ops = h.windowOps.filter((o) => o.op.startsWith('set_')).slice(-3);
  assert.deepEqual(ops, [
    { op: 'set_min_size', args: { width: 200, height: header } },
    { op: 'set_max_size', args: { width: 4000, height: header } },
    { op: 'set_size', args: { width: 340, height: header } },
  ]);

  // Dragging the edge taller snaps back to the header.
  win.height = 300;
  await h.fire('window-resized', { width: Math.round(340 * 1.25), height: 300 * 1.25 });
  await until(() => win.height === header, 'snapped back');

  await h.page.click('#btn-collapse');
  await until(() => win.height === 480, 'expanded to the stored height');
  assert.equal(win.width, 340);
  assert.deepEqual(h.windowOps.filter((o) => o.op.startsWith('set_')).slice(-3), [
    { op: 'set_max_size', args: null },
    { op: 'set_min_size', args: { width: 200, height: 160 } },
    { op: 'set_size', args: { width: 340, height: 480 } },
  ]);

  await h.page.click('#btn-lock');
  assert.deepEqual(h.calls.filter((c) => c.name === 'set_locked').map((c) => c.args), [{ locked: true }]);
  await h.fire('locked', true);
  assert.equal(await h.page.isHidden('#btn-lock'), true);
  await h.fire('locked', false);
  assert.equal(await h.page.isVisible('#btn-lock'), true);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a collapsed start stays collapsed', async () => {
  const { h, win } = await open(ana('G1_1', 'The Riverbank'), { storage: { overlayCollapsed: 'true' } });
  await until(() => win.height === 32, 'collapsed');
  // The height it had is kept for expanding.
  assert.equal(await h.page.evaluate(() => localStorage.getItem('overlayHeight')), '520');
  assert.deepEqual(h.errors, []);
  await h.close();
});
