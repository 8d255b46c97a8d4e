// The market page and the price-check help page in Chromium; the trade
// commands answer like the native client does from the loopback trade API.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { shutdown } from '../harness.mjs';
import { startServiceStandin } from '../service-standin.mjs';
import { tradeData } from '../trade2-fixtures.mjs';
import { openMain, show, text, until } from './service-pages.mjs';

let svc;
before(async () => { svc = await startServiceStandin(); });
after(async () => { await svc.close(); await shutdown(); });

const HOSTILE = '<img src=x onerror="window.__pwned=1">';

function listing(i) {
  return {
    id: `L${i}`,
    listing: {
      price: { amount: i, currency: 'exalted' },
      account: { name: `acc${i}`, lastCharacterName: i === 1 ? HOSTILE : `Seller${i}`, online: i % 2 ? { league: 'x' } : null },
      whisper: `@Seller${i} Hi, I would like to buy your Ruby Ring`,
      indexed: new Date(Date.now() - 7200 * 1000).toISOString(),
    },
    item: { name: i === 2 ? HOSTILE : '', typeLine: 'Ruby Ring', ilvl: 80, explicitMods: ['+10 to Strength'] },
  };
}

function trade({ total = 35, slow = 0, fail = null } = {}) {
  return {
    trade_data: ({ kind }) => tradeData(kind),
    trade_search: async ({ query }) => {
      if (slow) await new Promise((r) => setTimeout(r, slow));
      if (fail) throw fail;
      const seller = query.query.filters?.trade_filters?.filters?.account?.input;
      return { id: seller ? `S-${seller}` : 'Q1', total, result: Array.from({ length: total }, (_, i) => `L${i + 1}`) };
    },
    trade_fetch: ({ ids }) => ({ result: ids.map((id) => listing(Number(id.slice(1)))) }),
  };
}

const searches = (h) => h.calls.filter((c) => c.name === 'trade_search').map((c) => c.args);

// Currency pictures come from the publisher's image host; serve a stand-in.
const PIXEL = '<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>';
async function open(opts) {
  const h = await openMain(svc, opts);
  await h.page.route('https://web.poecdn.com/**', (r) => r.fulfill({ contentType: 'image/svg+xml', body: PIXEL }));
  return h;
}

async function search(page, q) {
  await page.fill('#mk-q', q);
  await page.press('#mk-q', 'Enter');
  await page.waitForFunction(() => !document.getElementById('mk-go').disabled);
}

test('the query: a unique by name and base, a base type, free text, the price filter and online', async () => {
  const h = await open({ lang: 'en', commands: trade() });
  const { page } = h;
  await show(page, 'market');
  await until(() => h.calls.some((c) => c.name === 'trade_data'), 'trade data asked');
  assert.equal(await text(page, '#mk-list'), 'Type an item name and search. Uniques and base types autocomplete.');
  assert.equal(await page.inputValue('#mk-league'), 'Ember League', 'the default league');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'mk-q');

  await search(page, 'Ember Heart');
  assert.deepEqual(searches(h).at(-1), { league: 'Ember League', query: { query: { status: { option: 'online' }, name: 'Ember Heart', type: 'Ruby Ring' }, sort: { price: 'asc' } } });
  await search(page, ' Ruby Ring ');
  assert.deepEqual(searches(h).at(-1).query.query, { status: { option: 'online' }, type: 'Ruby Ring' });
  await page.fill('#mk-max', '0');
  await search(page, 'ruby');
  assert.deepEqual(searches(h).at(-1).query.query, { status: { option: 'online' }, term: 'ruby' });
  await page.fill('#mk-max', '5');
  await page.uncheck('#mk-online');
  await search(page, 'ruby');
  assert.deepEqual(searches(h).at(-1).query.query, {
    status: { option: 'any' }, term: 'ruby', filters: { trade_filters: { filters: { price: { max: 5, option: 'divine' } } } },
  });
  await page.click('#mk-clear');
  assert.deepEqual([await page.inputValue('#mk-q'), await page.inputValue('#mk-max'), await page.isChecked('#mk-online'), await page.inputValue('#mk-cur')], ['', '', true, 'divine']);
  assert.equal(await page.isVisible('#mk-open'), false);
  assert.equal(await text(page, '#mk-count'), '');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('the 20 cheapest listings: whispers copied, the seller opened, hostile text inert, one search at a time', async () => {
  const h = await open({ lang: 'en', commands: trade({ slow: 800 }) });
  const { page } = h;
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await show(page, 'market');
  await page.fill('#mk-q', 'Ruby Ring');
  await page.click('#mk-go');
  await page.click('#mk-go', { force: true }).catch(() => {});
  await page.press('#mk-q', 'Enter');
  await page.waitForSelector('.mk-card');
  assert.equal(searches(h).length, 1, 'pressed three times, searched once');
  assert.equal(await page.$$eval('.mk-card', (c) => c.length), 20);
  assert.equal(h.calls.filter((c) => c.name === 'trade_fetch').length, 2, 'fetched in tens');
  assert.equal(await text(page, '#mk-count'), '35 listed');
  assert.match(await text(page, '.mk-card'), /Ruby Ring.*ilvl 80.*\+10 to Strength/);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.equal(await page.$$eval('#mk-list img[src="x"]', (i) => i.length), 0);
  assert.match(await text(page, '.mk-card:nth-child(2) .card-title'), /^<img src=x onerror="window.__pwned=1"> · Ruby Ring$/);

  await page.click('.mk-card:nth-child(3) [data-copy]');
  await page.waitForFunction(() => document.querySelector('.mk-card:nth-child(3) [data-copy]').textContent === 'Copied; paste it into chat in game.');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '@Seller3 Hi, I would like to buy your Ruby Ring');
  assert.equal(h.calls.filter((c) => c.name === 'send_chat').length, 0);

  await page.click('.mk-card:nth-child(3) [data-open]');
  await until(() => h.opened.length === 1, 'opened');
  assert.equal(h.opened[0], 'https://www.pathofexile.com/trade2/search/poe2/Ember%20League/S-acc3');
  assert.deepEqual(searches(h).at(-1).query.query.status, { option: 'any' });
  await page.click('#mk-open');
  await until(() => h.opened.length === 2, 'opened on the site');
  assert.equal(h.opened[1], 'https://www.pathofexile.com/trade2/search/poe2/Ember%20League/Q1');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('failures show their message; the league follows the other pages; the market hotkey opens the page', async () => {
  const h = await open({ lang: 'tr', commands: trade({ fail: 'rate_limited:12' }) });
  const { page } = h;
  await show(page, 'market');
  await search(page, 'Ruby Ring');
  assert.equal(await text(page, '#mk-list .empty-row.bad'), 'Trade sitesinin sınırı: 12 sn sonra tekrar dene.');
  await page.click('.nav[data-page="settings"]');
  await page.click('#lang [data-lang="en"]');
  await page.evaluate(() => localStorage.setItem('league', 'Dawn'));
  await h.fire('open-page', 'market');
  await page.waitForSelector('section[data-body="market"]:not([hidden])');
  assert.equal(await page.inputValue('#mk-league'), 'Dawn', 'a league another page chose');
  assert.equal(await text(page, '#mk-list'), 'Trade site limit: try again in 12 s.', 'drawn again in the new language');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'mk-q');
  await page.selectOption('#mk-league', 'Standard');
  assert.equal(await page.evaluate(() => localStorage.getItem('league')), 'Standard');

  await show(page, 'evaluate');
  assert.deepEqual(await page.$$eval('section[data-body="evaluate"] li', (l) => l.map((x) => x.textContent.slice(0, 22))),
    ['Hover over an item in ', 'Press Alt+E (change it', 'The price window opens', 'Tick the mods to searc']);
  assert.match(await text(page, 'section[data-body="evaluate"] .hint'), /pathofexile\.com/);
  await h.close();
});

test('name suggestions: the page\'s own dark list, picked by keys or the pointer; Search works at the first click', async () => {
  const h = await open({ lang: 'en', commands: trade() });
  const { page } = h;
  await show(page, 'market');
  const options = () => page.evaluate(() => [...document.querySelectorAll('#mk-names [role="option"]')].map((o) => o.textContent));
  // The names arrive with the trade data; typing then offers them.
  await until(async () => {
    await page.fill('#mk-q', '');
    await page.type('#mk-q', 'rub');
    return (await options()).length > 0;
  }, 'suggestions');
  assert.ok((await options()).includes('Ruby Ring'), JSON.stringify(await options()));
  const look = await page.evaluate(() => {
    const s = getComputedStyle(document.getElementById('mk-names'));
    return { bg: s.backgroundColor, pos: s.position };
  });
  assert.deepEqual(look, { bg: 'rgb(24, 21, 15)', pos: 'absolute' }, 'the panel colour, over the page');

  // The first click on Search while the list is open searches.
  const before = searches(h).length;
  await page.click('#mk-go');
  await page.waitForFunction(() => !document.getElementById('mk-go').disabled);
  assert.equal(searches(h).length, before + 1);
  assert.equal(await page.isHidden('#mk-names'), true);

  // Keys: down picks the first, Enter takes it without searching; Escape closes.
  await page.fill('#mk-q', '');
  await page.type('#mk-q', 'ember');
  await page.waitForSelector('#mk-names:not([hidden])');
  const first = (await options())[0];
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  assert.equal(await page.inputValue('#mk-q'), first);
  assert.equal(await page.isHidden('#mk-names'), true);
  assert.equal(searches(h).length, before + 1);
  await page.fill('#mk-q', '');
  await page.type('#mk-q', 'ruby');
  await page.waitForSelector('#mk-names:not([hidden])');
  await page.keyboard.press('Escape');
  assert.equal(await page.isHidden('#mk-names'), true);

  // The pointer: the field keeps the focus and takes the name.
  await page.fill('#mk-q', '');
  await page.type('#mk-q', 'rub');
  await page.waitForSelector('#mk-names:not([hidden])');
  await page.click('#mk-names [role="option"] >> text=Ruby Ring');
  assert.equal(await page.inputValue('#mk-q'), 'Ruby Ring');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'mk-q');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('with the picture host out of reach, a card names its currency instead of a broken picture', async () => {
  const h = await openMain(svc, { lang: 'en', commands: trade({ total: 2 }) });
  const { page } = h;
  await page.route('https://web.poecdn.com/**', (r) => r.abort());
  await show(page, 'market');
  await page.fill('#mk-q', 'Ruby Ring');
  await page.press('#mk-q', 'Enter');
  await page.waitForSelector('.mk-card');
  await page.waitForFunction(() => !document.querySelector('.mk-card .mk-price img'));
  assert.deepEqual(await page.$$eval('.mk-card .mk-price', (els) => els.map((e) => e.textContent)), ['1 Exalted', '2 Exalted']);
  assert.equal(await page.getAttribute('.mk-card .mk-price .cur', 'title'), '1 Exalted Orb');
  assert.deepEqual(h.errors.filter((e) => !/ERR_FAILED|Failed to load resource/.test(e)), []);
  await h.close();
});
