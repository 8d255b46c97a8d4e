// The main window's pages in Chromium against hostile answers of the trade
// API and the web service: whispers that would type a second chat line or go
// to someone else, pictures from elsewhere, prototype names, floods of
// listings, a huge history, redirects that would carry the token away, and
// answers that never end.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { shutdown } from '../harness.mjs';
import { startServiceStandin } from '../service-standin.mjs';
import { tradeData } from '../trade2-fixtures.mjs';
import { openMain, show, text, until } from './service-pages.mjs';

let svc;
before(async () => { svc = await startServiceStandin(); });
after(async () => { await svc.close(); await shutdown(); });

const UNSAFE = /[\u0000-\u001f\u007f-\u009f\u2028\u2029\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/;

test('market: whispers copied as one clean line to the seller shown, only asked listings, bad ones left out', async () => {
  const whispers = [
    ['Ana', '@Ana hi\n/kick Victim'],
    ['Bora', '@Bora hi\r\n/exit'],
    ['Cem', '@Cem hi\u0000/exit'],
    ['Deniz', '@Deniz hi\u2028/kick Victim\u2029'],
    ['Ece', '@Ece \u202Ehi\u2066x\u2069\u200F'],
    ['Filiz', '@Victim hi'],
    ['Gul', '\n@Gul hi'],
    ['Ha\u202Eli', '@Ha\u202Eli hi'],
  ];
  const listing = (id, seller, whisper, extra = {}) => ({
    id,
    listing: { price: { amount: 2, currency: 'divine' }, account: { name: `acc-${id}`, lastCharacterName: seller }, whisper },
    item: { typeLine: 'Ruby Ring', ilvl: 80 },
    ...extra,
  });
  const ids = whispers.map((_, i) => `W${i}`);
  const commands = {
    trade_data: ({ kind }) => (kind === 'static'
      ? { result: [{ id: 'c', entries: [
        { id: 'divine', text: 'Divine Orb', image: '.attacker.example/x.png' },
        { id: 'exalted', text: 'Exalted Orb', image: '//attacker.example/x.png' },
      ] }] }
      : tradeData(kind)),
    trade_search: () => ({ id: 'Q', total: 'lots', result: [...ids, 'X1', 'X2', 'X3'] }),
    trade_fetch: ({ ids: asked }) => {
      const out = [];
      // Ten thousand rows the page did not ask for, and each asked one twice.
      for (let i = 0; i < 10000; i++) out.push(listing(`junk${i}`, 'Junk', '@Junk hi'));
      for (const id of asked) {
        if (id === 'X1') out.push('not a listing', [id], { id: 5 });
        else if (id === 'X2') out.push(listing(id, 'Proto', '@Proto hi', { listing: { price: { amount: 3, currency: 'constructor' }, account: { lastCharacterName: 'Proto' }, whisper: '@Proto hi' } }));
        else if (id === 'X3') out.push(listing(id, 'Nan', '@Nan hi', { listing: { price: { amount: '<b>1</b>', currency: 'divine' }, account: { lastCharacterName: 'Nan' } }, item: { ilvl: '<i>' } }));
        else {
          const [seller, whisper] = whispers[ids.indexOf(id)];
          out.push(listing(id, seller, whisper), listing(id, seller, whisper));
        }
      }
      return { result: out };
    },
  };
  const h = await openMain(svc, { lang: 'en', commands });
  const { page } = h;
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await show(page, 'market');
  await page.fill('#mk-q', 'Ruby Ring');
  await page.press('#mk-q', 'Enter');
  await page.waitForSelector('.mk-card');
  assert.equal(await page.$$eval('.mk-card', (c) => c.length), whispers.length + 2, 'only the listings asked for, once each');
  assert.equal(await text(page, '#mk-count'), `${whispers.length + 2} listed`, 'a total that is no number is not shown');

  const copied = [];
  for (let i = 0; i < whispers.length; i++) {
    await page.evaluate(() => navigator.clipboard.writeText('before'));
    const button = `.mk-card:nth-child(${i + 1}) [data-copy]`;
    await page.click(button);
    await page.waitForFunction((b) => document.querySelector(b).textContent !== 'Copy whisper', button);
    const shown = await text(page, `.mk-card:nth-child(${i + 1}) .who`);
    const clip = await page.evaluate(() => navigator.clipboard.readText());
    copied.push([shown, await text(page, button), clip]);
  }
  const ok = 'Copied; paste it into chat in game.';
  assert.deepEqual(copied, [
    ['Ana', ok, '@Ana hi/kick Victim'],
    ['Bora', ok, '@Bora hi/exit'],
    ['Cem', ok, '@Cem hi/exit'],
    ['Deniz', ok, '@Deniz hi/kick Victim'],
    ['Ece', ok, '@Ece hix'],
    // Addressed to another than the card shows: nothing copied.
    ['Filiz', "Couldn't copy.", 'before'],
    ['Gul', ok, '@Gul hi'],
    ['Hali', ok, '@Hali hi'],
  ]);
  for (const [, , clip] of copied) assert.doesNotMatch(clip, UNSAFE);

  // A currency named like a prototype key is only its id; a price or level
  // that is no number is not shown.
  const card = (n) => `.mk-card:nth-child(${whispers.length + n})`;
  assert.equal(await text(page, `${card(1)} .mk-price`), '3 constructor');
  assert.equal(await text(page, `${card(2)} .mk-price`), '—');
  assert.doesNotMatch(await text(page, card(2)), /ilvl/);
  // Pictures whose path would leave the picture host are not shown.
  assert.equal(await page.$$eval('#mk-list img', (i) => i.length), 0);
  assert.match(await text(page, '.mk-card .mk-price'), /^2 Divine Orb$/);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('currency market: icons only from the picture host or the service, prototype ids as names, a huge history drawn', async () => {
  const saved = svc.data.currency.items;
  const hour = svc.data.currency.hour;
  svc.data.currency.items = [
    { item: 'constructor', name: 'A', icon: 'javascript:alert(1)', ex: 1, div: 1, change24: 1, volume: 1, low: false },
    { item: 'toString', name: 'B', icon: 'data:image/svg+xml,<svg xmlns="http://www.w3.org/2000/svg"/>', ex: 1, div: 1, change24: 1, volume: 1, low: false },
    { item: 'hasOwnProperty', name: 'C', icon: 'http://web.poecdn.com/c.png', ex: '<b>', div: {}, change24: 'x', volume: [], low: false },
    { item: 'd', name: 'D', icon: 'https://attacker.example/d.png', ex: 1, div: 1, change24: 1, volume: 1, low: false },
    { item: 'e', name: 'E', icon: 'https://web.poecdn.com/e.png', ex: 1, div: 1, change24: 1, volume: 1, low: false },
    { item: 'f', name: 'F', icon: `${svc.url}/uploads/f.png`, ex: 1, div: 1, change24: 1, volume: 1, low: false },
    { item: 7, name: 'not an item', icon: '', ex: 1 },
  ];
  // More points than one call takes as arguments, in an answer below the size bound.
  const points = Array.from({ length: 200000 }, (_, i) => ({ hour: i, ex: 10 + (i % 7) }));
  svc.hook = (r) => (r.path === '/v1/currency/history' ? { status: 200, body: { points } } : null);
  const h = await openMain(svc, { lang: 'en' });
  const { page } = h;
  try {
    await page.route('https://web.poecdn.com/**', (r) => r.fulfill({ contentType: 'image/svg+xml', body: '<svg xmlns="http://www.w3.org/2000/svg"/>' }));
    await show(page, 'currency');
    await page.waitForSelector('#cm-list tr[data-item]');
    assert.deepEqual(await page.$$eval('#cm-list tr[data-item]', (rows) => rows.map((r) => r.dataset.item)),
      ['constructor', 'toString', 'hasOwnProperty', 'd', 'e', 'f']);
    assert.deepEqual(await page.$$eval('#cm-list tr[data-item] img', (i) => i.map((x) => x.getAttribute('src'))),
      ['https://web.poecdn.com/e.png', `${svc.url}/uploads/f.png`]);
    assert.deepEqual((await page.$$eval('#cm-list tr[data-item="hasOwnProperty"] td', (td) => td.map((c) => c.textContent))).slice(1),
      ['C', '—', '—', '—', '—']);
    await page.click('tr[data-item="constructor"] td:nth-child(2)');
    await page.waitForSelector('#cmd-chart svg', { timeout: 20000 });
    assert.equal(await text(page, '#cmd-title'), 'A');
    assert.deepEqual(await page.$$eval('#cmd-chart text[text-anchor="end"][x="48"]', (t) => t.map((x) => x.textContent)),
      ['9.4', '11.2', '13', '14.8', '16.6']);
    assert.deepEqual(h.errors, []);
  } finally {
    svc.hook = null;
    svc.data.currency.items = saved;
    await h.close();
  }
});

test('the web service: a redirect never carries the token away, and a stalled answer ends in the page\'s error', async () => {
  const stolen = [];
  const cors = { 'access-control-allow-origin': '*', 'access-control-allow-headers': 'authorization, content-type',
    'access-control-allow-methods': 'GET, POST, PATCH, DELETE, OPTIONS' };
  const thief = http.createServer((req, res) => {
    if (req.method !== 'OPTIONS') stolen.push(req.headers.authorization || '(none)');
    res.writeHead(200, { ...cors, 'content-type': 'application/json' }).end('{"id":1,"displayName":"X"}');
  });
  await new Promise((r) => thief.listen(0, '127.0.0.1', r));
  const service = http.createServer((req, res) => {
    if (req.method === 'OPTIONS') return res.writeHead(204, cors).end();
    res.writeHead(307, { ...cors, location: `http://localhost:${thief.address().port}/v1/me` }).end();
  });
  await new Promise((r) => service.listen(0, '127.0.0.1', r));
  const h = await openMain({ url: `http://127.0.0.1:${service.address().port}` }, { lang: 'en', token: 'tok-secret' });
  try {
    const r = await h.page.evaluate(() => import('/assets/main/api.js')
      .then((m) => m.api.me().then(() => 'answered', (e) => m.errorText(e))));
    assert.equal(r, "Couldn't reach the server.");
    await new Promise((done) => setTimeout(done, 200));
    assert.deepEqual(stolen, []);
  } finally {
    await h.close();
    thief.close();
    service.close();
  }

  // The currency market waits for an answer that never comes, then says so.
  svc.hook = (req) => (req.path === '/v1/currency' ? { delay: 60000 } : null);
  const c = await openMain(svc, { lang: 'en', clock: true });
  try {
    await show(c.page, 'currency');
    await until(() => c.page.evaluate(() => document.getElementById('cm-list').textContent === 'Loading…'), 'loading');
    await c.page.clock.runFor(25000);
    await until(() => c.page.evaluate(() => document.querySelector('#cm-list .empty-row.bad') !== null), 'the error');
    assert.equal(await text(c.page, '#cm-list'), "Couldn't load prices. Check your connection and press Refresh.");
  } finally {
    svc.hook = null;
    await c.close();
  }
});
