import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, shutdown, startQuietService } from '../harness.mjs';

const serviceUrl = await startQuietService();
after(shutdown);

const commands = {
  start_watch: () => { throw 'not found'; },
  get_game_running: () => false,
  store_read: () => null,
  store_write: () => null,
  currency_rates: () => { throw 'offline'; },
};
const storage = { apiUrl: serviceUrl, lang: 'en' };

// Records every text the banner shows, in order.
const recordBanner = (page) => page.evaluate(() => {
  window.__bannerTexts = [];
  new MutationObserver(() => window.__bannerTexts.push(document.getElementById('update-text').textContent))
    .observe(document.getElementById('update-text'), { childList: true, characterData: true, subtree: true });
});

test('the banner announces the update, shows whole percentages while it downloads and restarts', async () => {
  let h;
  const windowOps = {
    updater_check: () => ({ version: '0.2.0', notes: 'x', pub_date: null }),
    updater_download_and_install: async () => {
      await h.fire('updater-progress', { event: 'Started', data: { contentLength: 4096 } });
      for (const n of [1024, 1000, 24, 2048]) await h.fire('updater-progress', { event: 'Progress', data: { chunkLength: n } });
      return null;
    },
  };
  h = await openPage('/index.html', { commands, storage, windowOps });
  const { page } = h;
  await page.waitForSelector('#update:not([hidden])');
  assert.equal(await page.textContent('#update-text'), 'New version available: 0.2.0');
  assert.equal(await page.textContent('#btn-update'), 'Update and restart');
  await recordBanner(page);
  await page.click('#btn-update');
  await page.waitForFunction(() => document.getElementById('update-text').textContent === 'Downloading… 100%');
  assert.deepEqual(await page.evaluate(() => window.__bannerTexts),
    ['Downloading… 25%', 'Downloading… 49%', 'Downloading… 50%', 'Downloading… 100%']);
  await new Promise((r) => setTimeout(r, 100));
  const ops = h.windowOps.map((o) => o.op);
  assert.deepEqual(ops.filter((o) => o.startsWith('updater_') || o === 'process_restart'),
    ['updater_check', 'updater_download_and_install', 'process_restart']);
  assert.deepEqual(h.windowOps.find((o) => o.op === 'updater_download_and_install').args, { version: '0.2.0' });
  assert.equal(await page.isDisabled('#btn-update'), true);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('without a size the text stays; a failure is shown in Turkish and the button works again', async () => {
  let attempts = 0;
  let h;
  const windowOps = {
    updater_check: () => ({ version: '0.3.1' }),
    updater_download_and_install: async () => {
      attempts += 1;
      await h.fire('updater-progress', { event: 'Started', data: {} });
      await h.fire('updater-progress', { event: 'Progress', data: { chunkLength: 500 } });
      throw 'download broke off: Connection reset';
    },
  };
  h = await openPage('/index.html', { commands, storage: { ...storage, lang: 'tr' }, windowOps });
  const { page } = h;
  await page.waitForSelector('#update:not([hidden])');
  assert.equal(await page.textContent('#update-text'), 'Yeni sürüm hazır: 0.3.1');
  await recordBanner(page);
  await page.click('#btn-update');
  await page.waitForFunction(() => document.getElementById('update-text').textContent.startsWith('Güncelleme'));
  assert.deepEqual(await page.evaluate(() => window.__bannerTexts), ['Güncelleme başarısız: download broke off: Connection reset']);
  assert.equal(await page.isDisabled('#btn-update'), false);
  await page.click('#btn-update');
  await page.waitForFunction(() => window.__bannerTexts.length === 2);
  assert.equal(attempts, 2);
  assert.ok(!h.windowOps.some((o) => o.op === 'process_restart'));
  // A language switch says the banner's text again in the new language.
  await page.click('.nav[data-page="settings"]');
  await page.click('#lang [data-lang="en"]');
  assert.equal(await page.textContent('#update-text'), 'Update failed: download broke off: Connection reset');
  assert.equal(await page.textContent('#btn-update'), 'Update and restart');
  await h.close();
});

test('checks run every ten minutes and on focus only after more than 60 s', async () => {
  const h = await openPage('/index.html', { commands, storage, clock: new Date('2026-12-26T12:00:00Z'), windowOps: { updater_check: () => null } });
  const { page } = h;
  const checks = () => h.windowOps.filter((o) => o.op === 'updater_check').length;
  await page.waitForFunction(() => document.getElementById('h-name') !== null);
  await page.clock.runFor(1000);
  assert.equal(checks(), 1);
  await page.clock.runFor(30_000);
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  assert.equal(checks(), 1);
  await page.clock.runFor(31_000);
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await page.clock.runFor(10);
  assert.equal(checks(), 2);
  await page.clock.runFor(10 * 60 * 1000);
  assert.ok(checks() >= 3);
  assert.equal(await page.isHidden('#update'), true);
  await h.close();
});
