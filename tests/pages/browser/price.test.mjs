// The price window in headless Chromium with a stubbed bridge.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, shutdown } from '../harness.mjs';
import { texts, tradeData } from '../trade2-fixtures.mjs';

after(shutdown);

const HOSTILE = '<img src=x onerror="window.__pwned=1">';

function listing(i, { seller = `Seller${i}`, amount = i, currency = 'exalted' } = {}) {
  return {
    id: `L${i}`,
    listing: {
      price: { amount, currency },
      account: { name: `acc${i}`, lastCharacterName: seller, online: i % 2 ? { league: 'x' } : null },
      whisper: '@x hi',
      indexed: new Date(Date.now() - 7200 * 1000).toISOString(),
    },
    item: { typeLine: 'Stellar Amulet', ilvl: 70 + i, properties: [] },
  };
}

// A market of `total` offers; each fetch answers the ids it is given.
function market({ total = 35, make = (i) => listing(i) } = {}) {
  const ids = Array.from({ length: Math.min(total, 100) }, (_, i) => `L${i + 1}`);
  return {
    trade_retire: () => null,
    trade_data: ({ kind }) => tradeData(kind),
    trade_search: () => ({ id: 'Q1', total, result: ids }),
    trade_fetch: ({ ids: batch }) => ({ result: batch.map((id) => make(Number(id.slice(1)))) }),
    set_price_visible: () => null,
  };
}

// Currency pictures come from the publisher's image host; serve a stand-in.
const PIXEL = '<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>';
async function open(commands, storage = {}, viewport, windowOps = {}) {
  const h = await openPage('/price.html', { commands, storage: { lang: 'en', ...storage }, windowOps, ...(viewport ? { viewport } : {}) });
  await h.page.route('https://web.poecdn.com/**', (r) => r.fulfill({ contentType: 'image/svg+xml', body: PIXEL }));
  return h;
}

const searches = (h) => h.calls.filter((c) => c.name === 'trade_search').map((c) => c.args);
const lastQuery = (h) => searches(h).at(-1).query.query;
const rows = (h) => h.page.locator('.lrows .lrow');
const text = (h, sel) => h.page.locator(sel).first().textContent();
async function until(cond) {
  for (let i = 0; i < 200 && !cond(); i++) await new Promise((r) => setTimeout(r, 10));
  assert.ok(cond());
}
const idle = (h) => h.page.waitForFunction(() => !document.querySelector('.bar .again').disabled);

test('a copied item is searched with the default options and the cheapest 20 are listed', async () => {
  // Prices 20..1 in fetch order: the page must not rely on the API's sort for the median.
  const h = await open(market({ total: 135, make: (i) => listing(i, { amount: 21 - i }) }), { league: 'Ember League' });
  assert.equal(await text(h, '.header .title'), 'Evaluate');
  await h.fire('evaluate-item', { text: texts.rare });
  await h.page.waitForSelector('.lrows .lrow');
  assert.equal(await rows(h).count(), 20);

  const s = searches(h);
  assert.equal(s.length, 1);
  assert.equal(s[0].league, 'Ember League');
  assert.deepEqual(s[0].query.query.status, { option: 'securable' });
  assert.equal(s[0].query.query.filters.trade_filters, undefined, 'any currency, any age');
  assert.deepEqual(s[0].query.query.stats[0].filters[1].value, { min: 27 }, 'mode m90');
  const fetches = h.calls.filter((c) => c.name === 'trade_fetch').map((c) => c.args);
  assert.deepEqual(fetches.map((f) => [f.ids.length, f.ids[0], f.queryId]), [[10, 'L1', 'Q1'], [10, 'L11', 'Q1']]);

  assert.equal(await text(h, '.bar .count'), '20 / 135');
  assert.equal(await text(h, '.bar .median'), 'Median: 11');
  assert.equal(await h.page.locator('.bar .median img').getAttribute('alt'), 'Exalted Orb');
  assert.equal(await text(h, '.lrows .lrow .when'), '2 h ago');
  assert.equal(await h.page.locator('.mode.on').getAttribute('data-mode'), 'm90');

  // The trade-site link and a seller search open in the browser.
  await h.page.click('.bar a.site');
  await h.page.locator('.lrows .lrow .eye').nth(2).click();
  await h.page.waitForSelector('.lrows .lrow:nth-child(3) .eye.seen');
  const seller = searches(h).at(-1);
  assert.deepEqual(seller.query.query.filters.trade_filters.filters.account, { input: 'acc3' });
  assert.deepEqual(seller.query.query.status, { option: 'any' });
  assert.deepEqual(h.opened, [
    'https://www.pathofexile.com/trade2/search/poe2/Ember%20League/Q1',
    'https://www.pathofexile.com/trade2/search/poe2/Ember%20League/Q1',
  ]);
  assert.equal(await h.page.locator('.eye.seen').count(), 1);

  await h.page.keyboard.press('Escape');
  await until(() => h.calls.some((c) => c.name === 'set_price_visible' && c.args.visible === false));
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('item, seller and currency texts with markup show as text', async () => {
  const hostileItem = texts.rare.replace('Ember Beads', HOSTILE);
  const h = await open(market({ total: 3, make: (i) => listing(i, { seller: HOSTILE, currency: i === 1 ? HOSTILE : 'chaos' }) }));
  await h.fire('evaluate-item', { text: hostileItem });
  await h.page.waitForSelector('.lrows .lrow');
  assert.equal(await text(h, '.card .head .name'), HOSTILE);
  assert.equal(await text(h, '.lrows .lrow .who'), HOSTILE);
  assert.equal(await h.page.locator('.lrows .lrow .seller').first().getAttribute('title'), HOSTILE);
  assert.match(await text(h, '.lrows .lrow .price'), /^1 <img/);
  assert.equal(await h.page.locator('img[src="x"]').count(), 0);
  assert.equal(await h.page.evaluate(() => window.__pwned), undefined);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('search failures show their message', async () => {
  const cases = [
    ['rate_limited:7', 'Trade site limit: try again in 7 s.'],
    ['network: Could not resolve host', "Couldn't reach the trade site."],
    ['http_400:' + HOSTILE, 'Trade site error: http_400:' + HOSTILE],
  ];
  for (const [err, want] of cases) {
    const h = await open({ ...market(), trade_search: () => { throw err; } });
    await h.fire('evaluate-item', { text: texts.rare });
    await h.page.waitForSelector('.status.bad');
    assert.equal(await text(h, '.status.bad'), want);
    assert.equal(await h.page.locator('img[src="x"]').count(), 0);
    assert.equal(await h.page.locator('.bar .again').isDisabled(), false);
    assert.deepEqual(h.errors, []);
    await h.close();
  }
});

test('saved options are used; a stored mode outside the list falls back to m90', async () => {
  const h = await open(market(), { evalMode: 'm50', evalSale: 'any', evalCur: 'divine', evalListed: 'bogus' });
  await h.fire('evaluate-item', { text: texts.rare });
  await h.page.waitForSelector('.lrows .lrow');
  const q = lastQuery(h);
  assert.deepEqual(q.status, { option: 'any' });
  assert.deepEqual(q.filters.trade_filters, { filters: { price: { option: 'divine' } } });
  assert.deepEqual(q.stats[0].filters[1].value, { min: 27 });
  assert.equal(await h.page.locator('.mode.on').getAttribute('data-mode'), 'm90');

  // Changing a select stores it and searches again.
  await h.page.selectOption('.sel-listed', '1week');
  await h.page.waitForFunction(() => localStorage.getItem('evalListed') === '1week');
  await h.page.waitForSelector('.lrows .lrow');
  assert.deepEqual(lastQuery(h).filters.trade_filters.filters.indexed, { option: '1week' });
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a unique hides its mods behind the toggle and searches by name and type', async () => {
  const h = await open(market());
  await h.fire('evaluate-item', { text: texts.unique });
  await h.page.waitForSelector('.lrows .lrow');
  assert.equal(await h.page.locator('.row.mod').count(), 0);
  assert.equal(await text(h, '.hidden-toggle'), 'Show 4 hidden mods');
  // One hidden mod is one, not "1 mods".
  const one = texts.unique.split('\n').filter((l) => !/Life|Strength|Movement/.test(l)).join('\n');
  await h.fire('evaluate-item', { text: one });
  await h.page.waitForFunction(() => document.querySelector('.hidden-toggle')?.textContent === 'Show 1 hidden mod');
  await h.fire('evaluate-item', { text: texts.unique });
  await h.page.waitForFunction(() => document.querySelector('.hidden-toggle')?.textContent === 'Show 4 hidden mods');
  await h.page.waitForSelector('.lrows .lrow');
  const q = lastQuery(h);
  assert.deepEqual([q.name, q.type, q.stats, q.filters], ['Ember Heart', 'Ruby Ring', undefined, undefined]);

  await h.page.click('.hidden-toggle');
  assert.equal(await h.page.locator('.row.mod').count(), 4);
  assert.equal(await text(h, '.hidden-toggle'), 'Hide hidden mods');
  // Implicits come first and carry their kind label.
  assert.equal(await text(h, '.row.mod .tier'), 'IMP');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('typed bounds search at Enter; picking a mode replaces them', async () => {
  const h = await open(market());
  await h.fire('evaluate-item', { text: texts.advanced });
  await h.page.waitForSelector('.lrows .lrow');
  assert.match(await text(h, '.meta'), /2 prefix · 3 suffix/);
  // Mod rows: the implicit first, then life (P2), dexterity (S1), fire (S3), ...
  const life = h.page.locator('.row.mod').nth(1);
  assert.equal(await life.locator('.tier').textContent(), 'P2');
  assert.equal(await life.locator('.roll').textContent(), '71%');
  assert.equal(await life.locator('.roll').getAttribute('class'), 'roll band3');
  await life.click(); // untick
  await h.page.waitForSelector('.row.mod.off >> nth=0');
  const before = searches(h).length;
  const min = h.page.locator('.row.mod').nth(1).locator('input.num').first();
  await min.fill('12,5');
  await min.press('Enter');
  await until(() => searches(h).length > before);
  await idle(h);
  let stats = lastQuery(h).stats[0].filters;
  assert.deepEqual(stats.find((f) => f.id === 'explicit.stat_life').value, { min: 12.5 }, 'typed bound, mod ticked again');
  assert.equal(await h.page.locator('.row.mod').nth(1).locator('input.num').first().inputValue(), '12.5');

  await h.page.click('.mode[data-mode="exact"]');
  await h.page.waitForFunction(() => localStorage.getItem('evalMode') === 'exact');
  await h.page.waitForSelector('.lrows .lrow');
  stats = lastQuery(h).stats[0].filters;
  assert.deepEqual(stats.find((f) => f.id === 'explicit.stat_life').value, { min: 80 });
  assert.equal(await h.page.locator('.row.mod').nth(1).locator('input.num').first().inputValue(), '80', 'the field shows it too');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a property bound applies when the field is left; clicking its row toggles it', async () => {
  const h = await open(market());
  await h.fire('evaluate-item', { text: texts.weapon });
  await h.page.waitForSelector('.lrows .lrow');
  const dps = h.page.locator('.row.prop').nth(1);
  assert.equal(await dps.locator('.text').textContent(), 'DPS: 37.5');
  assert.equal(await h.page.locator('.row.prop').first().locator('.text').textContent(), 'Quality: 20%');
  await dps.locator('input.num').nth(1).fill('50');
  await h.page.locator('.header').click();
  await h.page.waitForFunction(() => !document.querySelectorAll('.row.prop')[1].classList.contains('off'));
  const before = searches(h).length;
  await h.page.click('.bar .again');
  await until(() => searches(h).length > before);
  await idle(h);
  assert.deepEqual(lastQuery(h).filters.equipment_filters, { filters: { dps: { min: 33.75, max: 50 } } });
  await h.page.locator('.row.prop').nth(1).click();
  assert.equal(await h.page.locator('.row.prop').nth(1).getAttribute('class'), 'row prop off');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('each check shows its own answer: no error, rows or seen marks are left from the one before', async () => {
  let fail = 'rate_limited:7';
  let seller = 'First';
  const m = market({ total: 3, make: (i) => listing(i, { seller: `${seller}${i}` }) });
  const h = await open({ ...m, trade_search: (a) => {
    if (fail) throw fail;
    return m.trade_search(a);
  } });
  const whos = () => h.page.$$eval('.lrows .who', (els) => els.map((e) => e.textContent));
  await h.fire('evaluate-item', { text: texts.rare });
  await h.page.waitForSelector('.status.bad');
  assert.equal(await text(h, '.status.bad'), 'Trade site limit: try again in 7 s.');

  fail = null;
  await h.fire('evaluate-item', { text: texts.rare });
  await h.page.waitForSelector('.lrows .lrow');
  assert.deepEqual(await whos(), ['First1', 'First2', 'First3']);
  assert.equal(await h.page.locator('.status').count(), 0);
  await h.page.locator('.lrows .eye').nth(1).click();
  await h.page.waitForSelector('.eye.seen');

  seller = 'Second';
  await h.fire('evaluate-item', { text: texts.magic });
  await h.page.waitForFunction(() => document.querySelector('.lrows .who')?.textContent === 'Second1');
  assert.deepEqual(await whos(), ['Second1', 'Second2', 'Second3']);
  assert.equal(await h.page.locator('.eye.seen').count(), 0);
  assert.equal(await h.page.locator('.card').count(), 1);
  assert.equal(await text(h, '.card .head .name'), 'Ruby Ring');

  fail = 'network: Could not resolve host';
  await h.fire('evaluate-item', { text: texts.rare });
  await h.page.waitForSelector('.status.bad');
  assert.equal(await text(h, '.status.bad'), "Couldn't reach the trade site.");
  assert.equal(await h.page.locator('.lrows .lrow').count(), 0);
  assert.equal(await h.page.locator('.bar .count').count(), 0, 'no count of the answer before');
  assert.equal(await text(h, '.card .head .name'), 'Ember Beads');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a field being typed in keeps its text when the answer comes', async () => {
  let release;
  const gate = new Promise((r) => { release = r; });
  const m = market({ total: 3 });
  const h = await open({ ...m, trade_fetch: async (a) => { await gate; return m.trade_fetch(a); } });
  await h.fire('evaluate-item', { text: texts.rare });
  await h.page.waitForSelector('.status >> text=Searching');
  const min = h.page.locator('.row.mod input.num').first();
  await min.fill('33');
  release();
  await h.page.waitForSelector('.lrows .lrow');
  assert.equal(await min.inputValue(), '33');
  assert.equal(await h.page.evaluate(() => document.activeElement.classList.contains('num')), true);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('the window takes the height of each answer, also a later one with more or fewer rows', async () => {
  let total = 3;
  let h = null;
  const sizes = [];
  const commands = { ...market(), trade_search: () => ({ id: 'Q1', total, result: Array.from({ length: total }, (_, i) => `L${i + 1}`) }) };
  // The window's size becomes the page's, as in the program.
  h = await open(commands, {}, undefined, { set_size: (s) => { sizes.push(s); return h.page.setViewportSize(s); } });
  const answer = async (n) => {
    total = n;
    await h.fire('evaluate-item', { text: texts.rare });
    await h.page.waitForFunction((n) => document.querySelectorAll('.lrows .lrow').length === n, n);
    await h.page.waitForFunction(() => Math.abs(innerHeight - document.getElementById('wrap').getBoundingClientRect().height) <= 1);
    return h.page.evaluate(() => innerHeight);
  };
  const few = await answer(3);
  const more = await answer(12);
  assert.ok(more > few + 150, `${few} → ${more}`);
  assert.equal(await answer(3), few);
  assert.ok(sizes.every((s) => s.width === 1040 && s.height <= 720), JSON.stringify(sizes));
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('not an item, a failed data load and its retry on the next item', async () => {
  let fail = true;
  const commands = { ...market(), trade_data: ({ kind }) => {
    if (kind === 'stats' && fail) throw 'network: offline';
    return tradeData(kind);
  } };
  const h = await open(commands);
  await h.fire('evaluate-item', { text: texts.rare });
  await h.page.waitForSelector('.status.bad');
  assert.equal(await text(h, '.status.bad'), 'network: offline');
  assert.equal(await h.page.locator('.card').count(), 0);

  fail = false;
  await h.fire('evaluate-item', { text: 'Hello there\n--------\nnot an item' });
  await h.page.waitForSelector('.status.bad >> text=The copied text');
  assert.equal(await text(h, '.status.bad'), "The copied text isn't an item.");

  await h.fire('evaluate-item', { text: texts.currency });
  await h.page.waitForSelector('.card');
  await h.page.waitForSelector('.status, .lrows .lrow');
  assert.equal(await h.page.locator('.modes').count(), 0, 'nothing to bound: no mode buttons');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a newer item wins over a search still running for the previous one', async () => {
  let release;
  const gate = new Promise((r) => { release = r; });
  const m = market();
  let n = 0;
  const h = await open({ ...m, trade_search: async (args) => {
    if (++n === 1) await gate;
    return { id: 'Q' + n, total: n, result: n === 1 ? ['L1'] : [] };
  } });
  await h.fire('evaluate-item', { text: texts.rare });
  await h.page.waitForSelector('.status >> text=Searching');
  await h.fire('evaluate-item', { text: texts.weapon });
  await h.page.waitForSelector('.status >> text=No listings');
  release();
  await new Promise((r) => setTimeout(r, 200));
  assert.equal(await text(h, '.card .head .name'), 'Doom Knell');
  assert.equal(await text(h, '.bar .count'), '0 / 2');
  assert.equal(await rows(h).count(), 0);
  // Each item retires the one before on the native side, and its searches
  // carry its number, so the older one's waits for the rate limits end.
  assert.deepEqual(h.calls.filter((c) => c.name === 'trade_retire').map((c) => c.args), [{ check: 1 }, { check: 2 }]);
  assert.deepEqual(searches(h).map((s) => s.check), [1, 2]);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a body taller than 720 px caps the window and the listing rows scroll', async () => {
  const mods = Array.from({ length: 40 }, (_, i) => `+${i + 1} to Unknown Stat ${i}`);
  const tall = [...texts.rare.split('\n'), ...mods].join('\n');
  const h = await open(market(), {}, { width: 500, height: 1400 });
  await h.fire('evaluate-item', { text: tall });
  await h.page.waitForSelector('.lrows .lrow');
  await h.page.click('.hidden-toggle');
  await h.page.waitForFunction(() => document.querySelectorAll('.row.mod').length > 40);
  await new Promise((r) => setTimeout(r, 100));
  const sizes = h.windowOps.filter((o) => o.op === 'set_size').map((o) => o.args);
  assert.deepEqual(sizes.at(-1), { width: 500, height: 720 });
  assert.ok(sizes.every((s) => s.height <= 720));
  const box = await h.page.evaluate(() => {
    const r = document.querySelector('.lrows');
    return { wrap: document.getElementById('wrap').getBoundingClientRect().height, scroll: r.scrollHeight, client: r.clientHeight };
  });
  assert.ok(box.wrap <= 720, `wrap ${box.wrap}`);
  assert.ok(box.scroll > box.client, 'the listing rows scroll');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('the language follows lang-changed', async () => {
  const h = await open(market());
  await h.fire('evaluate-item', { text: texts.unique });
  await h.page.waitForSelector('.lrows .lrow');
  await h.fire('lang-changed', 'tr');
  assert.equal(await text(h, '.hidden-toggle'), '4 gizli modu göster');
  assert.equal(await h.page.evaluate(() => document.querySelector('.lhead').children[2].innerText), 'ILVL');
  // The game's English column words keep English capitals in Turkish.
  assert.deepEqual(await h.page.$$eval('.colhead [lang="en"]', (els) => els.map((e) => e.innerText)), ['TIER', 'MIN', 'MAX']);
  assert.equal(await text(h, '.header .title'), 'Evaluate');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a currency picture that cannot be loaded gives way to its name, whole and inside the price column', async () => {
  const h = await openPage('/price.html', { commands: market({ total: 3, make: (i) => listing(i, { amount: 10 + i, currency: i === 1 ? 'divine' : 'exalted' }) }), storage: { lang: 'en' } });
  await h.page.route('https://web.poecdn.com/**', (r) => r.abort());
  await h.fire('evaluate-item', { text: texts.rare });
  await h.page.waitForSelector('.lrows .lrow .price');
  await h.page.waitForFunction(() => !document.querySelector('.lrows .price img'));
  const cells = await h.page.evaluate(() => [...document.querySelectorAll('.lrows .lrow .price')].map((price) => {
    const cur = price.querySelector('.cur');
    const next = price.nextElementSibling.getBoundingClientRect();
    return {
      text: cur.textContent, title: cur.title, right: cur.getBoundingClientRect().right, price: price.getBoundingClientRect().right,
      next: next.left, cut: cur.scrollWidth > cur.clientWidth,
    };
  }));
  assert.deepEqual(cells.map((c) => [c.text, c.title]), [['11 Divine', '11 Divine Orb'], ['12 Exalted', '12 Exalted Orb'], ['13 Exalted', '13 Exalted Orb']]);
  for (const c of cells) assert.ok(!c.cut && c.right <= c.price + 0.5 && c.price <= c.next, JSON.stringify(c));
  await h.close();
});
