// What the main window's layout does with long texts, in both languages and
// at the default and the smallest size.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { shutdown } from '../harness.mjs';
import { startServiceStandin } from '../service-standin.mjs';
import { openMain, show } from './service-pages.mjs';

let svc;
before(async () => { svc = await startServiceStandin(); });
after(async () => { await svc.close(); await shutdown(); });

const sizes = [{ width: 1040, height: 680 }, { width: 860, height: 560 }];
const LONG = 'The Ancestral Halls of the Drowned Vaal Kings Beneath the Sea';

const zones = JSON.stringify({ version: 1, entries: [
  { code: 'G1_1', name: 'The Riverbank', level: 1, seed: null, kind: 'campaign', char: 'Ana', enter: Date.now() - 90000, leave: Date.now() - 60000, deaths: 0, deathsUnknown: false, loading: null },
  { code: 'MapX', name: LONG, level: 70, seed: null, kind: 'map', char: 'Ana', enter: Date.now() - 50000, leave: Date.now() - 20000, deaths: 1, deathsUnknown: false, loading: 2.5 },
] });

const clip = { name: '2025-03-14_21-07-33', taken: '2025-03-14 21:07:33', path: '/v/2025-03-14_21-07-33.mp4', bytes: 1048576, zone: null, char_name: null, char_level: null, seconds: 30 };

test('stat values share one line whatever their labels wrap to; zone names stay on one line; currency headers keep English capitals', async () => {
  for (const lang of ['tr', 'en']) {
    for (const viewport of sizes) {
      const what = `${lang} ${viewport.width}`;
      const h = await openMain(svc, {
        lang, viewport,
        commands: { store_read: ({ name }) => (name === 'zones' ? zones : null), list_clips: () => [clip], list_screenshots: () => [] },
      });
      const { page } = h;
      const tops = (body) => page.$$eval(`section[data-body="${body}"] .stat-val`, (els) => els.map((e) => Math.round(e.getBoundingClientRect().top)));
      for (const body of ['home', 'session']) {
        await show(page, body);
        const t = await tops(body);
        assert.equal(t.length, 4);
        assert.equal(new Set(t).size, 1, `${what} ${body}: ${t}`);
      }

      await show(page, 'zones');
      await page.waitForSelector('#zh-list .zh-name');
      // The filter's entries keep to one line each, and the figures beside
      // them share one line whatever their labels wrap to.
      const tabs = await page.$$eval('#zh-filter button', (els) => els.map((e) => Math.round(e.getBoundingClientRect().height)));
      assert.equal(new Set(tabs).size, 1, `${what}: filter heights ${tabs}`);
      const figs = await page.$$eval('.zh-figs b', (els) => els.map((e) => Math.round(e.getBoundingClientRect().bottom)));
      assert.equal(new Set(figs).size, 1, `${what}: figures end at ${figs}`);
      const rows = await page.$$eval('#zh-list tr', (els) => els.map((r) => Math.round(r.getBoundingClientRect().height)));
      assert.equal(new Set(rows).size, 1, `${what}: row heights ${rows}`);
      assert.equal(await page.getAttribute('#zh-list tr:nth-child(1) .zh-name', 'title'), LONG);
      // A table wider than the window scrolls inside its panel, not the page.
      assert.equal(await page.evaluate(() => {
        const c = document.querySelector('main.content');
        return c.scrollWidth <= c.clientWidth;
      }), true, what);

      await show(page, 'currency');
      await page.waitForSelector('#cm-list tr');
      assert.deepEqual(await page.$$eval('.cm-table th[lang="en"]', (els) => els.map((e) => e.innerText)), ['EXALTED', 'DIVINE'], what);

      await show(page, 'clips');
      await page.waitForSelector('#cl-grid .clip-card');
      assert.equal(await page.textContent('#cl-count'), lang === 'en' ? '1 clip · 1.0 MB' : '1 klip · 1.0 MB');
      // The clip's video plays from the program's own scheme, unknown here.
      assert.deepEqual(h.errors.filter((e) => !e.includes('ERR_UNKNOWN_URL_SCHEME')), []);
      await h.close();
    }
  }
});
