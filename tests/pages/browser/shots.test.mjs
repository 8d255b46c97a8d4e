import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, shutdown, startQuietService } from '../harness.mjs';
import { mainCommands } from './service-pages.mjs';

const serviceUrl = await startQuietService();
after(shutdown);

const base = { apiUrl: serviceUrl, lang: 'en' };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// A one-pixel PNG of its own colour per name, so the test can tell them apart.
const url = (tag) => `data:image/png;base64,${Buffer.from(tag).toString('base64')}`;

const shot = (name, over = {}) => ({
  name, taken: `${name.slice(0, 10)} ${name.slice(11, 19).replace(/-/g, ':')}`, bytes: 524288, zone: null,
  zone_level: null, char_name: null, char_class: null, char_level: null, width: 1920, height: 1080, ...over,
});

// A folder of screenshots behind the stubbed commands.
function folder(initial) {
  const f = { shots: initial.slice(), failThumb: new Set(), failCopy: false, opened: [], inFlight: 0, maxInFlight: 0 };
  f.commands = mainCommands({
    start_watch: () => ({ zone: null, zone_level: null, zone_name: null, char_name: 'Me', char_class: null, char_level: 1, log_path: '/c' }),
    currency_rates: () => null,
    list_screenshots: () => f.shots,
    screenshot_thumb: async ({ name }) => {
      f.inFlight += 1;
      f.maxInFlight = Math.max(f.maxInFlight, f.inFlight);
      await sleep(20);
      f.inFlight -= 1;
      if (f.failThumb.has(name)) throw 'No such file or directory (os error 2)';
      return url(`thumb ${name}`);
    },
    screenshot_full: async ({ name }) => {
      await sleep(name === 'slow' ? 400 : 10);
      return url(`full ${name}`);
    },
    copy_screenshot: () => { if (f.failCopy) throw 'clipboard_busy'; return null; },
    open_screenshot: ({ name }) => { f.opened.push(name ?? null); return null; },
    delete_screenshot: ({ name }) => { f.shots = f.shots.filter((s) => s.name !== name); return null; },
  });
  return f;
}

async function openShots(f) {
  const h = await openPage('/index.html', { commands: f.commands, storage: base });
  await h.page.waitForFunction(() => document.getElementById('h-name').textContent === 'Me');
  await h.page.click('.nav[data-page="shots"]');
  return h;
}

const thumbCalls = (h) => h.calls.filter((c) => c.name === 'screenshot_thumb').map((c) => c.args.name);
const srcs = (page) => page.$$eval('#sh-grid img', (imgs) => imgs.map((i) => i.getAttribute('src')));

test('an empty folder shows no count and the empty row', async () => {
  const h = await openShots(folder([]));
  await h.page.waitForSelector('#sh-grid .empty-row');
  assert.equal(await h.page.textContent('#sh-grid .empty-row'), 'No screenshots yet.');
  assert.equal(await h.page.textContent('#sh-count'), '');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('cards with count, texts and thumbnails fetched a few at a time; hostile names stay text', async () => {
  const hostile = '<img src=x onerror="window.__xss=1">';
  const f = folder([
    shot('2025-03-02_09-00-00', { bytes: 1048576, zone: 'The Riverbank', zone_level: 1, char_name: 'Şölen', char_level: 12 }),
    shot('2025-03-01_10-00-00_2', { zone: hostile, zone_level: 0, char_name: hostile, char_level: 0 }),
    shot('2025-03-01_10-00-00', { width: 0, height: 0 }),
  ]);
  f.failThumb.add('2025-03-01_10-00-00');
  const h = await openShots(f);
  const { page } = h;
  await page.waitForFunction(() => document.querySelectorAll('#sh-grid .shot-card').length === 3);
  assert.equal(await page.textContent('#sh-count'), '3 images · 2.0 MB');
  const cards = await page.$$eval('.shot-card', (cs) => cs.map((c) => [c.dataset.name,
    c.querySelector('.shot-title').textContent, c.querySelector('.shot-sub').textContent]));
  assert.deepEqual(cards, [
    ['2025-03-02_09-00-00', 'The Riverbank · Lv 1', '2025-03-02 09:00:00 · Şölen (12)'],
    ['2025-03-01_10-00-00_2', hostile, `2025-03-01 10:00:00 · ${hostile}`],
    ['2025-03-01_10-00-00', 'Unknown zone', '2025-03-01 10:00:00'],
  ]);
  await page.waitForFunction(() => document.querySelectorAll('#sh-grid img[src]').length === 2);
  await sleep(100);
  assert.deepEqual(await srcs(page), [url('thumb 2025-03-02_09-00-00'), url('thumb 2025-03-01_10-00-00_2'), null]);
  assert.ok(f.maxInFlight >= 1 && f.maxInFlight <= 4, `${f.maxInFlight} thumbnail requests at once`);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.equal(await page.$$eval('#sh-grid .shot-title img, #sh-grid .shot-sub img', (x) => x.length), 0);

  // Back to the page: the list again, only the missing thumbnail again.
  await page.click('.nav[data-page="home"]');
  await page.click('.nav[data-page="shots"]');
  await page.waitForFunction(() => document.querySelectorAll('#sh-grid img[src]').length === 2);
  await sleep(150);
  assert.deepEqual(thumbCalls(h), ['2025-03-02_09-00-00', '2025-03-01_10-00-00_2', '2025-03-01_10-00-00', '2025-03-01_10-00-00']);
  assert.equal(h.calls.filter((c) => c.name === 'list_screenshots').length, 2);
  assert.deepEqual(h.errors, []);
  await h.close();
});

// The names of the cards drawn at each screen while the page is scrolled
// from the top to the bottom, one screen at a time, joined in the order seen.
async function namesScrolledThrough(page, grid) {
  return page.evaluate(async (id) => {
    const box = document.querySelector('.content');
    const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const seen = [];
    for (let y = 0; ; y += box.clientHeight / 2) {
      box.scrollTop = y;
      await frame();
      const drawn = [...document.querySelectorAll(`#${id} .shot-card`)].map((c) => c.dataset.name);
      const at = seen.indexOf(drawn[0]);
      if (at < 0 && seen.length) return { seen, gap: drawn[0] };
      seen.splice(Math.max(at, 0), Infinity, ...drawn);
      if (box.scrollTop + box.clientHeight >= box.scrollHeight - 1) return { seen };
    }
  }, grid);
}

test('years of shots: the cards near the view are drawn, every one in list order as the page scrolls, taller ones among them', async () => {
  const pad = (n) => String(n).padStart(2, '0');
  const names = Array.from({ length: 400 }, (_, i) => `2025-03-${pad(28 - Math.floor(i / 60))}_${pad(Math.floor(i / 60) % 24)}-${pad(59 - (i % 60))}-00`);
  const f = folder(names.map((n) => shot(n, { zone: `Zone ${n}` })));
  // Shots whose file cannot be read have a taller card.
  for (const i of [5, 6, 150, 399]) f.shots[i].error = 'Permission denied (os error 13)';
  const h = await openShots(f);
  const { page } = h;
  await page.waitForSelector('#sh-grid .shot-card');
  const drawn = await page.$$eval('#sh-grid .shot-card', (cs) => cs.map((c) => c.dataset.name));
  assert.ok(drawn.length >= 8 && drawn.length < 150, `${drawn.length} cards drawn at the top`);
  assert.deepEqual(drawn, names.slice(0, drawn.length), 'the first cards, in the list order');
  assert.deepEqual((await namesScrolledThrough(page, 'sh-grid')).seen, names, 'every card, in the list order');
  assert.ok(await page.$$eval('#sh-grid .shot-card', (cs) => cs.length) < 150, 'the cards far from view are not kept');
  // The last card ends where the page does.
  const end = await page.$eval('.content', (box) => {
    const cards = box.querySelectorAll('#sh-grid .shot-card');
    return box.scrollHeight - (cards[cards.length - 1].getBoundingClientRect().bottom - box.getBoundingClientRect().top + box.scrollTop);
  });
  assert.ok(end >= 0 && end < 60, `${end} px below the last card`);
  // A narrower window has fewer columns: still every card, in order.
  await page.setViewportSize({ width: 760, height: 700 });
  assert.deepEqual((await namesScrolledThrough(page, 'sh-grid')).seen, names, 'every card at another width');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('years of shots: thumbnails are asked for as cards come near the view, far ones let theirs go', async () => {
  const pad = (n) => String(n).padStart(2, '0');
  const names = Array.from({ length: 400 }, (_, i) => `2025-03-${pad(28 - Math.floor(i / 60))}_${pad(Math.floor(i / 60) % 24)}-${pad(59 - (i % 60))}-00`);
  const f = folder(names.map((n) => shot(n, { zone: `Zone ${n}` })));
  const h = await openShots(f);
  const { page } = h;
  await page.waitForFunction(() => document.querySelector('#sh-grid img[src]'));
  await sleep(300);
  const first = thumbCalls(h);
  assert.ok(first.length >= 3 && first.length < 100, `${first.length} thumbnails asked for at the top`);
  assert.deepEqual(first, names.slice(0, first.length), 'nearest first, in list order');
  assert.ok(f.maxInFlight <= 4);

  await page.$eval('.content', (box) => { box.scrollTop = box.scrollHeight; });
  await page.waitForFunction((last) => document.querySelector(`img[data-thumb="${last}"]`)?.getAttribute('src'), names[399]);
  await sleep(200);
  // The top cards, now far away, are not drawn; the bottom ones show their pictures.
  assert.equal(await page.$(`img[data-thumb="${names[0]}"]`), null);
  assert.equal(await page.$eval(`img[data-thumb="${names[399]}"]`, (i) => i.getAttribute('src')), url(`thumb ${names[399]}`));
  assert.ok(thumbCalls(h).length < 250, 'the middle of the folder was never asked for');

  // Back at the top: the pictures come back from the cache, nothing is asked again.
  const asked = thumbCalls(h).length;
  await page.$eval('.content', (box) => { box.scrollTop = 0; });
  await page.waitForFunction((n) => document.querySelector(`img[data-thumb="${n}"]`)?.getAttribute('src'), names[0]);
  assert.equal(thumbCalls(h).length, asked);

  // Dragged through the middle, a screen every 40 ms: the cards flown past
  // ask for nothing; where the list stops, the cards get their pictures.
  const stop = await page.$eval('.content', async (box) => {
    for (let i = 1; i <= 12; i++) {
      box.scrollTop = i * box.clientHeight;
      await new Promise((r) => setTimeout(r, 40));
    }
    return [...document.querySelectorAll('#sh-grid .shot-card')].find((c) => c.getBoundingClientRect().top >= box.getBoundingClientRect().top).dataset.name;
  });
  await page.waitForFunction((n) => document.querySelector(`img[data-thumb="${n}"]`)?.getAttribute('src'), stop);
  await sleep(300);
  const dragged = thumbCalls(h).slice(asked).map((n) => names.indexOf(n));
  const at = names.indexOf(stop);
  assert.ok(dragged.length > 0 && dragged.every((i) => Math.abs(i - at) < 60), `asked for ${dragged} around ${at}`);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('the viewer shows the full picture and closes on its button, the backdrop and Escape', async () => {
  const f = folder([shot('2025-03-02_09-00-00', { zone: 'Clearfell' }), shot('slow')]);
  const h = await openShots(f);
  const { page } = h;
  await page.waitForFunction(() => document.querySelectorAll('#sh-grid img[src]').length === 2);
  await page.click('.shot-card[data-name="2025-03-02_09-00-00"] [data-act="view"]');
  await page.waitForSelector('#sh-view:not([hidden])');
  assert.equal(await page.textContent('#sh-view-title'), 'Clearfell · 2025-03-02 09:00:00');
  await page.waitForFunction((u) => document.querySelector('#sh-view-pic img').getAttribute('src') === u, url('full 2025-03-02_09-00-00'));
  assert.equal(await page.getAttribute('#sh-view-pic img', 'alt'), 'Clearfell');

  // The box itself keeps it open; the backdrop closes it.
  await page.click('#sh-view-title');
  assert.equal(await page.isVisible('#sh-view'), true);
  await page.mouse.click(5, 60);
  assert.equal(await page.isHidden('#sh-view'), true);
  assert.equal(await page.$$eval('#sh-view-pic *', (x) => x.length), 0);

  // A full picture that comes after the viewer moved on is dropped.
  await page.click('.shot-card[data-name="slow"] [data-act="view"]');
  await page.keyboard.press('Escape');
  assert.equal(await page.isHidden('#sh-view'), true);
  await page.click('.shot-card[data-name="2025-03-02_09-00-00"] [data-act="view"]');
  await sleep(500);
  assert.equal(await page.getAttribute('#sh-view-pic img', 'src'), url('full 2025-03-02_09-00-00'));

  // The viewer's copy and open act on its picture; the close button closes.
  await page.click('#sh-view-copy');
  await page.waitForSelector('#sh-toast:not([hidden])');
  assert.equal(await page.textContent('#sh-toast'), 'Image copied to clipboard');
  assert.equal(await page.evaluate(() => document.getElementById('sh-toast').classList.contains('bad')), false);
  await page.click('#sh-view-open');
  await page.click('#sh-view-close');
  assert.equal(await page.isHidden('#sh-view'), true);
  await sleep(50);
  assert.deepEqual(f.opened, ['2025-03-02_09-00-00']);
  assert.deepEqual(h.calls.filter((c) => c.name === 'copy_screenshot').map((c) => c.args), [{ name: '2025-03-02_09-00-00' }]);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('delete asks with a second click within three seconds, then the card and its thumbnail go', async () => {
  const f = folder([shot('2025-03-02_09-00-00'), shot('2025-03-01_10-00-00')]);
  const h = await openShots(f);
  const { page } = h;
  await page.waitForFunction(() => document.querySelectorAll('#sh-grid img[src]').length === 2);
  const del = '.shot-card[data-name="2025-03-02_09-00-00"] [data-act="delete"]';
  await page.click(del);
  assert.equal(await page.textContent(del), 'Delete?');
  assert.equal(await page.evaluate((s) => document.querySelector(s).classList.contains('confirm'), del), true);
  assert.equal(await page.$eval(del, (b) => getComputedStyle(b).color), 'rgb(224, 103, 90)');
  await sleep(3200);
  assert.equal(await page.textContent(del), '');
  assert.equal(await page.evaluate((s) => document.querySelector(s).classList.contains('confirm'), del), false);
  assert.equal(h.calls.filter((c) => c.name === 'delete_screenshot').length, 0);

  await page.click(del);
  await page.click(del);
  await page.waitForFunction(() => document.querySelectorAll('#sh-grid .shot-card').length === 1);
  assert.deepEqual(h.calls.filter((c) => c.name === 'delete_screenshot').map((c) => c.args), [{ name: '2025-03-02_09-00-00' }]);
  assert.equal(await page.textContent('#sh-count'), '1 image · 0.5 MB');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('copy, open, the folder button and the events: toasts for failures, reloads only while shown', async () => {
  const f = folder([shot('2025-03-02_09-00-00')]);
  const h = await openShots(f);
  const { page } = h;
  await page.waitForSelector('.shot-card');
  f.failCopy = true;
  await page.click('.shot-card [data-act="copy"]');
  await page.waitForSelector('#sh-toast.bad:not([hidden])');
  assert.equal(await page.textContent('#sh-toast'), 'Could not complete');
  await page.click('.shot-card [data-act="open"]');
  await page.click('#sh-folder');
  await sleep(50);
  assert.deepEqual(f.opened, ['2025-03-02_09-00-00', null]);
  await page.waitForSelector('#sh-toast', { state: 'hidden', timeout: 4000 });

  // A new screenshot while the page is shown appears; while another page is shown it waits.
  f.shots = [shot('2025-03-03_08-00-00'), ...f.shots];
  await h.fire('screenshot-taken', '2025-03-03_08-00-00');
  await page.waitForFunction(() => document.querySelectorAll('.shot-card').length === 2);
  await page.click('.nav[data-page="home"]');
  const lists = h.calls.filter((c) => c.name === 'list_screenshots').length;
  await h.fire('screenshot-taken', 'x');
  await sleep(100);
  assert.equal(h.calls.filter((c) => c.name === 'list_screenshots').length, lists);

  await page.click('.nav[data-page="shots"]');
  await h.fire('screenshot-error', 'capture_failed');
  await page.waitForSelector('#sh-toast.bad:not([hidden])');
  assert.equal(await page.textContent('#sh-toast'), 'Could not complete');
  assert.deepEqual(h.errors, []);
  await h.close();
});
