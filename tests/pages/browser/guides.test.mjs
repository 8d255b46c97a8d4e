import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { shutdown } from '../harness.mjs';
import { startServiceStandin } from '../service-standin.mjs';
import { openMain, show, text, until } from './service-pages.mjs';

let svc;
before(async () => { svc = await startServiceStandin(); });
after(async () => { await svc.close(); await shutdown(); });

const cards = (page) => page.$$eval('.gd-card', (els) => els.map((e) => ({
  slug: e.dataset.slug,
  title: e.querySelector('b').textContent,
  cover: e.querySelector('img') ? e.querySelector('img').getAttribute('src') : null,
  tags: [...e.querySelectorAll('.tag')].map((t) => t.textContent),
})));
const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);

test('a category\'s grid comes from the service, is stored per language, and marks guides in another language', async () => {
  svc.seen.length = 0;
  const h = await openMain(svc, { lang: 'en' });
  const { page } = h;
  await show(page, 'guides:season');
  await page.waitForSelector('.gd-card');
  assert.equal(await text(page, '#gd-title'), 'Season Guide');
  assert.deepEqual(await cards(page), [{ slug: 'dawn-mechanics', title: 'Dawn league mechanics', cover: `${svc.url}/uploads/dawn1.png`, tags: ['Dawn'] }]);
  assert.equal(JSON.parse(await stored(page, 'guides:en:season'))[0].slug, 'dawn-mechanics');
  await show(page, 'guides:build');
  await page.waitForFunction(() => document.querySelector('.gd-card')?.dataset.slug === 'ember-witch');
  assert.deepEqual((await cards(page))[0].tags, ['Dawn', 'TR'], 'a Turkish guide seen in English');
  assert.equal(await page.isVisible('.gd-cover-none'), true);
  await show(page, 'guides:crafting');
  await page.waitForFunction(() => document.getElementById('gd-list').textContent === 'No guides in this section yet.');
  assert.deepEqual(svc.seen.filter((r) => r.path === '/v1/guides').map((r) => r.query.category), ['season', 'build', 'crafting']);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('without the service the stored copy is shown and marked offline; without a copy the grid says so', async () => {
  const copy = [{ slug: 'old-build', title: 'Old build', summary: 'kept', cover: 'http://insecure.example/c.png', lang: 'en', updatedAt: '2026-01-02' }];
  const guide = { title: 'Old build', league: 'Dawn', updatedAt: '2026-01-02T00:00:00Z', cover: 'HTTPS://caps.example/c.png', body: '## Kept\n[site](https://www.pathofexile.com/)' };
  svc.hook = (r) => (r.path.startsWith('/v1/guides') ? { drop: true } : null);
  const h = await openMain(svc, {
    lang: 'en',
    storage: { 'guides:en:build': JSON.stringify(copy), 'guide:en:old-build': JSON.stringify(guide), 'guides:en:boss': '{not json' },
  });
  const { page } = h;
  await show(page, 'guides:build');
  await page.waitForSelector('.gd-card[data-slug="old-build"]');
  await page.waitForSelector('#gd-offline:not([hidden])');
  assert.equal((await cards(page))[0].cover, null, 'a plain-http cover shows the empty block');

  await page.click('.gd-card');
  await page.waitForFunction(() => document.getElementById('gdd-meta').textContent.endsWith('offline copy'));
  assert.match(await text(page, '#gdd-meta'), /^Dawn · Updated: .+2026 · offline copy$/);
  assert.equal(await page.$$eval('#gdd-body .gd-hero', (e) => e.length), 0, 'a cover written in capitals is not loaded');
  assert.equal(await text(page, '#gdd-body h3'), 'Kept');
  await page.click('#gdd-body a');
  assert.deepEqual(h.opened, ['https://www.pathofexile.com/']);

  await show(page, 'guides:boss');
  await page.waitForSelector('.gd-empty.error');
  assert.equal(await text(page, '#gd-list'), "Couldn't load guides. Check your connection and press Refresh.");
  svc.hook = null;
  await page.click('#gd-refresh');
  await page.waitForFunction(() => document.getElementById('gd-list').textContent === 'No guides in this section yet.');
  assert.equal(await page.isVisible('#gd-offline'), false);
  await h.close();
});

test('a guide is read, stored and left by back to the same grid, and late answers change nothing', async () => {
  const h = await openMain(svc, { lang: 'tr' });
  const { page } = h;
  await show(page, 'guides:season');
  await page.click('.gd-card[data-slug="dawn-mechanics"]');
  await page.waitForSelector('#gdd-body h2');
  assert.equal(await text(page, '#gdd-title'), 'Dawn league mechanics');
  assert.equal(await page.getAttribute('#gdd-body .gd-hero', 'src'), `${svc.url}/uploads/dawn1.png`);
  assert.equal(await page.$$eval('#gdd-body script', (s) => s.length), 0);
  assert.match(await text(page, '#gdd-body'), /<script>alert\(1\)<\/script>/, 'written HTML stays text');
  assert.equal(JSON.parse(await stored(page, 'guide:tr:dawn-mechanics')).slug, 'dawn-mechanics');

  const lists = () => svc.seen.filter((r) => r.path === '/v1/guides').length;
  const before = lists();
  await show(page, 'guides:season');
  assert.equal(await page.isVisible('#gd-detail'), true, 'the same rail entry keeps the reader');
  // The mouse's back button (the automation drives only three buttons).
  await page.evaluate(() => document.querySelector('main').dispatchEvent(new MouseEvent('mouseup', { button: 3, bubbles: true })));
  await page.waitForSelector('#gd-main:not([hidden])');
  await until(() => lists() === before + 1, 'back fetches the grid again');

  // The season answer arrives after the user moved on to builds.
  svc.hook = (r) => (r.query.category === 'season' ? { delay: 500, status: 500 } : null);
  await page.click('#gd-refresh');
  await show(page, 'guides:build');
  await page.waitForSelector('.gd-card[data-slug="ember-witch"]');
  await page.waitForTimeout(700);
  assert.equal(await page.$$eval('.gd-card', (c) => c.map((e) => e.dataset.slug).join()), 'ember-witch');
  assert.equal(await page.isVisible('.gd-empty'), false);
  svc.hook = null;
  assert.deepEqual(h.errors.filter((e) => !e.startsWith('Failed to load resource')), []);
  await h.close();
});

test('a cover that cannot be loaded leaves the dark placeholder, never a broken picture', async () => {
  const h = await openMain(svc, { lang: 'en' });
  const { page } = h;
  await page.route(`${svc.url}/uploads/**`, (r) => r.abort());
  await show(page, 'guides:season');
  await page.waitForSelector('.gd-card');
  await page.waitForFunction(() => !document.querySelector('.gd-card img'));
  assert.equal(await page.locator('.gd-card .gd-cover-none').count(), 1);
  const bg = await page.$eval('.gd-card .gd-cover-none', (e) => getComputedStyle(e).backgroundImage);
  assert.match(bg, /linear-gradient/);
  await h.close();
});
