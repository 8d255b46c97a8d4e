// The currency market in Chromium against the web service's loopback stand-in.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { shutdown } from '../harness.mjs';
import { startServiceStandin } from '../service-standin.mjs';
import { openMain, show, text, until } from './service-pages.mjs';

let svc;
before(async () => { svc = await startServiceStandin(); });
after(async () => { await svc.close(); await shutdown(); });

const snapshots = () => svc.seen.filter((r) => r.path === '/v1/currency');
const history = () => svc.seen.filter((r) => r.path === '/v1/currency/history');
const names = (page) => page.$$eval('#cm-list tr[data-item]', (rows) => rows.map((r) => r.dataset.item));

test('the list: the service picks the league, ten minutes from memory, search, favourites and the figures', async () => {
  svc.seen.length = 0;
  // The trade API is down too, so the market page's default league stores nothing.
  const h = await openMain(svc, { lang: 'en', clock: true, commands: { trade_data: () => { throw 'network: down'; } } });
  const { page } = h;
  await show(page, 'currency');
  await page.waitForSelector('#cm-list tr[data-item]');
  assert.deepEqual(snapshots().map((r) => r.query), [{}], 'no stored league: the key is left out');
  assert.deepEqual(await page.$$eval('#cm-league option', (o) => o.map((x) => [x.value, x.selected])),
    [['Dawn', true], ['Standard', false], ['Hardcore Dawn', false]]);
  assert.equal(await page.evaluate(() => localStorage.getItem('league')), null);
  assert.match(await text(page, '#cm-hour'), /^GGG Currency Exchange · last hour \d\d\/\d\d/);
  const cells = await page.$$eval('#cm-list tr[data-item="divine"] td', (td) => td.map((c) => c.textContent));
  assert.deepEqual(cells.slice(2), ['412.5', '1', '+2.3%', '18,234']);
  assert.deepEqual((await page.$$eval('#cm-list tr[data-item="chaos"] td', (td) => td.map((c) => c.textContent))).slice(2, 5),
    ['8.4', '0.0204', '-1.0%']);
  assert.equal(await page.getAttribute('#cm-list tr[data-item="chaos"] .cm-chg', 'class'), 'cm-chg down');
  assert.equal(await page.getAttribute('#cm-list tr[data-item="mirror"]', 'class'), 'low');
  assert.equal(await text(page, '#cm-list tr[data-item="mirror"] .cm-low'), 'low data');
  assert.equal((await page.$$eval('#cm-list tr[data-item="mirror"] td', (td) => td.map((c) => c.textContent)))[2], '123,457');

  await page.fill('#cm-q', 'ORB');
  assert.deepEqual(await names(page), ['divine', 'chaos', 'regal']);
  await page.fill('#cm-q', '');
  await page.click('#cm-fav');
  assert.equal(await text(page, '#cm-list'), 'No favorites yet. Click the star on a row.');
  await page.click('#cm-fav');
  await page.click('tr[data-item="regal"] .cm-star');
  assert.equal(await page.isVisible('#cm-detail'), false, 'a star does not open the item');
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('cmFavs'))), ['regal']);
  await page.click('#cm-fav');
  assert.deepEqual(await names(page), ['regal']);
  await page.click('#cm-fav');
  await page.fill('#cm-q', 'zzz');
  assert.equal(await text(page, '#cm-list'), 'No matching currency.');
  await page.fill('#cm-q', '');

  await show(page, 'home');
  await page.clock.runFor(9 * 60_000);
  await show(page, 'currency');
  assert.equal(snapshots().length, 1, 'within ten minutes: from memory');
  await show(page, 'home');
  await page.clock.runFor(61_000);
  await show(page, 'currency');
  await until(() => snapshots().length === 2, 'after ten minutes it asks again');
  await page.click('#cm-refresh');
  await until(() => snapshots().length === 3, 'Refresh always asks');
  await page.waitForSelector('#cm-list tr[data-item]');
  await page.selectOption('#cm-league', 'Standard');
  await until(() => snapshots().at(-1).query.league === 'Standard', 'league change');
  assert.equal(await page.evaluate(() => localStorage.getItem('league')), 'Standard');

  svc.hook = (r) => (r.path === '/v1/currency' ? { status: 500 } : null);
  await page.click('#cm-refresh');
  await page.waitForSelector('#cm-list .empty-row.bad');
  assert.equal(await text(page, '#cm-list'), "Couldn't load prices. Check your connection and press Refresh.");
  svc.hook = null;
  await page.fill('#cm-q', 'div');
  assert.equal(await text(page, '#cm-list'), "Couldn't load prices. Check your connection and press Refresh.", 'no snapshot, nothing drawn');
  assert.deepEqual(h.errors.filter((e) => !e.startsWith('Failed to load resource')), []);
  await h.close();
});

test('an item: its tiles, the chart\'s points, the hover, the ranges, late answers and back', async () => {
  const hour = svc.data.currency.hour;
  const pts = [
    { hour: hour - 7200, ex: 50, div: 0.12, volume: 10, low: false },
    { hour: hour - 3600, ex: 99, div: 0.2, volume: 3, low: true },
    { hour, ex: 50, div: 0.12, volume: 12, low: false },
  ];
  svc.hook = (r) => (r.path === '/v1/currency/history' && r.query.hours === '24' ? { status: 200, body: { points: pts } } : null);
  svc.seen.length = 0;
  const h = await openMain(svc, { lang: 'tr', storage: { league: 'Dawn' } });
  const { page } = h;
  await show(page, 'currency');
  await page.click('tr[data-item="chaos"] td:nth-child(2)');
  await page.waitForSelector('#cmd-chart svg');
  assert.deepEqual(history().at(-1).query, { league: 'Dawn', item: 'chaos', hours: '24' });
  assert.equal(await text(page, '#cmd-title'), 'Chaos Orb');
  assert.deepEqual(await page.$$eval('#cmd-stats .tile-val', (t) => t.map((x) => x.textContent)), ['8.4', '0.0204', '-1.0%', '9,120']);
  // Two usable points, all at 50: scaled from 47 to 53; the low one is left out.
  assert.equal(await page.getAttribute('#cmd-chart .line', 'd'), 'M56.0,123.0L848.0,123.0');
  assert.equal(await page.getAttribute('#cmd-chart .area', 'd'), 'M56.0,123.0L848.0,123.0L848.0,232.0L56.0,232.0Z');
  assert.deepEqual(await page.$$eval('#cmd-chart text[text-anchor="end"][x="48"]', (t) => t.map((x) => x.textContent)), ['47', '48.5', '50', '51.5', '53']);
  assert.match(await page.$$eval('#cmd-chart text[y="252"]', (t) => t.map((x) => x.textContent).join(' ')), /^(\d\d:\d\d( [AP]M)? ?){3}$/);
  assert.equal(await page.getAttribute('#cmd-chart svg', 'aria-label'), 'Chaos Orb');

  // The pointer exactly between the two points takes the earlier one.
  const box = await page.locator('#cmd-chart svg').boundingBox();
  await page.mouse.move(box.x + (452 / 860) * box.width, box.y + box.height / 2);
  await page.waitForSelector('#cmd-chart .cm-tip:not([hidden])');
  assert.equal(await page.getAttribute('#cmd-chart .hover-line', 'x1'), '56');
  assert.match(await text(page, '#cmd-chart .cm-tip'), /^50 Ex · 0\.12 Div.* · Hacim 10$/);
  await page.mouse.move(box.x + box.width + 40, box.y - 40);
  assert.equal(await page.isVisible('#cmd-chart .cm-tip'), false);

  // A week: day and month labels. A slow month answered after the week was chosen again is not drawn.
  svc.hook = (r) => (r.query.hours === '720' ? { delay: 400, status: 200, body: { points: [pts[0], pts[0]] } } : null);
  await page.click('#cmd-range [data-h="720"]');
  await page.click('#cmd-range [data-h="168"]');
  await page.waitForSelector('#cmd-chart svg');
  await page.waitForTimeout(600);
  assert.equal(await page.getAttribute('#cmd-range [data-h="168"]', 'class'), 'active');
  assert.match(await page.$$eval('#cmd-chart text[y="252"]', (t) => t[0].textContent), /^\d\d[./]\d\d$/);
  assert.ok((await page.getAttribute('#cmd-chart .line', 'd')).split('L').length > 10, 'the week is drawn, not the late month');

  svc.hook = (r) => (r.path === '/v1/currency/history' ? { status: 200, body: { points: [pts[0], pts[1]] } } : null);
  await page.click('#cmd-range [data-h="24"]');
  await page.waitForFunction(() => document.getElementById('cmd-chart').textContent === 'Bu aralık için yeterli veri yok.');
  svc.hook = (r) => (r.path === '/v1/currency/history' ? { status: 500 } : null);
  await page.click('#cmd-range [data-h="24"]');
  await page.waitForSelector('#cmd-chart .cm-msg.bad');

  // Back by Alt+Left; a language switch while open loaded nothing.
  svc.hook = null;
  const asked = svc.seen.length;
  await page.click('#cmd-fav');
  assert.equal(await page.getAttribute('#cmd-fav', 'class'), 'chip cm-chip on');
  await page.keyboard.press('Alt+ArrowLeft');
  await page.waitForSelector('#cm-main:not([hidden])');
  assert.equal(await page.getAttribute('tr[data-item="chaos"] .cm-star', 'class'), 'cm-star on');
  assert.equal(svc.seen.length, asked);
  assert.deepEqual(h.errors.filter((e) => !e.startsWith('Failed to load resource')), []);
  await h.close();
});
