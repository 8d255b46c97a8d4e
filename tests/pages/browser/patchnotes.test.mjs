import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { shutdown } from '../harness.mjs';
import { startServiceStandin } from '../service-standin.mjs';
import { openMain, show, text } from './service-pages.mjs';

let svc;
before(async () => { svc = await startServiceStandin(); });
after(async () => { await svc.close(); await shutdown(); });

const listCalls = () => svc.seen.filter((r) => r.path === '/v1/patch-notes');

test('the list is fetched in the interface language, kept ten minutes, and marks English notes in Turkish', async () => {
  svc.seen.length = 0;
  const h = await openMain(svc, { lang: 'tr', clock: true });
  const { page } = h;
  await show(page, 'patchnotes');
  await page.waitForSelector('.pn-item');
  assert.deepEqual(listCalls().map((r) => r.query), [{ lang: 'tr' }]);
  const rows = await page.$$eval('.pn-item', (els) => els.map((e) => [e.dataset.id, e.querySelector('.pn-title').textContent, e.querySelector('.tag')?.textContent]));
  assert.deepEqual(rows, [['41', '0.4.0d Hotfix', 'EN'], ['40', '0.4.0c Patch Notes', 'EN']]);
  assert.equal(await page.isVisible('#pn-notr'), true);
  assert.match(await text(page, '.pn-item .pn-meta'), /20/);

  await show(page, 'home');
  await page.clock.runFor(9 * 60 * 1000);
  await show(page, 'patchnotes');
  assert.equal(listCalls().length, 1, 'shown again within ten minutes: drawn from memory');
  await show(page, 'home');
  await page.clock.runFor(61 * 1000);
  await show(page, 'patchnotes');
  await page.waitForFunction(() => document.querySelectorAll('.pn-item').length === 2);
  assert.equal(listCalls().length, 2, 'after ten minutes it asks again');
  await page.click('#pn-refresh');
  await page.waitForSelector('.pn-item');
  assert.equal(listCalls().length, 3, 'Refresh always asks');

  // English: no notice and no tags; the language switch while shown fetches again.
  await page.evaluate(() => document.querySelector('.nav[data-page="settings"]').click());
  await page.click('#lang [data-lang="en"]');
  await show(page, 'patchnotes');
  await page.waitForSelector('.pn-item');
  assert.deepEqual(listCalls().at(-1).query, { lang: 'en' });
  assert.equal(await page.isVisible('#pn-notr'), false);
  assert.equal(await page.$$eval('.pn-item .tag', (t) => t.length), 0);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a note is cleaned before it is shown, its links open in the browser, and back returns without a fetch', async () => {
  svc.seen.length = 0;
  const h = await openMain(svc, { lang: 'tr' });
  const { page } = h;
  await page.evaluate(() => { window.__xss = 0; window.alert = () => { window.__xss += 1; }; });
  await show(page, 'patchnotes');
  await page.click('.pn-item[data-id="41"]');
  await page.waitForSelector('#pnd-body h2');
  assert.equal(await text(page, '#pnd-title'), '0.4.0d Hotfix');
  assert.notEqual(await text(page, '#pnd-date'), '');
  assert.equal(await page.isVisible('#pnd-notr'), true, 'an English note in Turkish says so');
  assert.equal(await page.innerHTML('#pnd-body'),
    '<h2>Fixes</h2><ul><li>Fixed a crash in <b>Ziggurat</b>.</li></ul><p>See <a href="https://www.pathofexile.com/forum/view-thread/40">the last notes</a>.</p>');
  assert.deepEqual(svc.seen.filter((r) => r.path === '/v1/patch-notes/41').map((r) => r.query), [{ lang: 'tr' }]);

  const before = page.url();
  await page.click('#pnd-body a');
  await page.click('#pnd-source');
  assert.deepEqual(h.opened, ['https://www.pathofexile.com/forum/view-thread/40', 'https://www.pathofexile.com/forum/view-thread/41']);
  assert.equal(page.url(), before, 'the window never navigates');

  const fetched = svc.seen.length;
  await page.keyboard.down('Alt');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.up('Alt');
  assert.equal(await page.isVisible('#pn-main'), true);
  assert.equal(svc.seen.length, fetched, 'back draws the list from memory');
  assert.equal(await page.evaluate(() => window.__xss), 0);
  // The engine reports the handler attribute it parsed (and never ran) as a policy violation.
  assert.deepEqual(h.errors.filter((e) => !e.includes('inline event handler')), []);
  await h.close();
});

test('only the note opened last fills the reader; failures show the page\'s own text', async () => {
  const h = await openMain(svc, { lang: 'en' });
  const { page } = h;
  await show(page, 'patchnotes');
  await page.waitForSelector('.pn-item');
  svc.hook = (r) => (r.path === '/v1/patch-notes/41' ? { delay: 400 } : null);
  await page.click('.pn-item[data-id="41"]');
  await page.click('#pnd-back');
  await page.click('.pn-item[data-id="40"]');
  await page.waitForSelector('#pnd-body p');
  await page.waitForTimeout(600);
  assert.equal(await text(page, '#pnd-title'), '0.4.0c Patch Notes');
  assert.equal(await page.innerHTML('#pnd-body'), '<p>Balance changes.</p>');

  svc.hook = (r) => (r.path.startsWith('/v1/patch-notes/') ? { status: 500 } : null);
  await page.click('#pnd-back');
  await page.click('.pn-item[data-id="41"]');
  await page.waitForSelector('#pnd-body p.error');
  assert.equal(await text(page, '#pnd-body'), "Couldn't load patch notes. Check your connection and press Refresh.");
  assert.equal(await text(page, '#pnd-title'), '0.4.0d Hotfix', 'the title from the list stays');

  await page.click('#pnd-back');
  svc.hook = () => ({ drop: true });
  await page.click('#pn-refresh');
  await page.waitForSelector('.pn-empty.error');
  assert.equal(await text(page, '#pn-list'), "Couldn't load patch notes. Check your connection and press Refresh.");
  svc.hook = (r) => (r.path === '/v1/patch-notes' ? { status: 200, body: { items: [] } } : null);
  await page.click('#pn-refresh');
  await page.waitForFunction(() => document.getElementById('pn-list').textContent === 'No patch notes yet.');
  svc.hook = null;
  assert.deepEqual(h.errors.filter((e) => !/Failed to load resource|ERR_/.test(e)), []);
  await h.close();
});
