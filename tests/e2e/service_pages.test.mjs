// The main window's pages of the maker's web service and the market, in the
// real program built against the loopback stand-ins of the web service and
// the trade API.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startProgram, until } from './harness.mjs';
import { MOCK_PORT, startMockTrade } from './mock_trade.mjs';
import { startServiceStandin } from '../pages/service-standin.mjs';

const program = process.env.MORVI_MOCK_BUILD ? path.join(process.env.MORVI_MOCK_BUILD, 'morvi-overlay') : null;
const shots = process.env.MORVI_SHOTS || null;

test('a patch note, a guide, the board with a listing, the currency chart and a market search in the real program',
  { skip: program ? false : 'needs MORVI_MOCK_BUILD (a build against the loopback stand-ins)' }, async () => {
    const svc = await startServiceStandin({ port: MOCK_PORT + 1 });
    const trade = await startMockTrade({ total: 25 });
    const ana = svc.addUser('tok-ana', 'Ana', 'AnaWitch');
    svc.addListing(ana, { kind: 'service', category: 'boss_carry', league: 'Ember League', title: 'Arbiter carry <script>window.__pwned=1</script>',
      price: { amount: 2, currency: 'divine' } });
    let app;
    const page = 'index.html';
    const js = (expr) => app.evaluate(page, expr);
    const open = (id) => js(`document.querySelector('.nav[data-page="${id}"]').click(), true`);
    const has = (sel) => js(`Boolean(document.querySelector(${JSON.stringify(sel)}))`);
    const textOf = (sel) => js(`document.querySelector(${JSON.stringify(sel)}).textContent`);
    const shot = (name) => { if (shots) app.screenshot(path.join(shots, `${name}.png`)); };
    try {
      app = await startProgram({ program });
      await app.waitForPage(page);
      await js("localStorage.setItem('lang', 'en'), true");
      await js("document.querySelector('.nav[data-page=\"settings\"]').click(), document.querySelector('#lang [data-lang=\"en\"]').click(), true");

      await open('patchnotes');
      await until('patch notes listed', () => has('.pn-item'));
      await js("document.querySelector('.pn-item').click(), true");
      await until('a note read', () => has('#pnd-body h2'));
      assert.equal(await textOf('#pnd-body h2'), 'Fixes');
      assert.equal(await js("document.querySelectorAll('#pnd-body script, #pnd-body [onerror]').length"), 0);
      shot('patch-note');

      await open('guides:season');
      await until('a guide card', () => has('.gd-card'));
      await js("document.querySelector('.gd-card').click(), true");
      await until('a guide read', () => has('#gdd-body h2'));
      assert.equal(await textOf('#gdd-title'), 'Dawn league mechanics');
      assert.equal(await js("document.querySelector('#gdd-body .gd-hero').getAttribute('src')"), `${svc.url}/uploads/dawn1.png`);
      shot('guide');

      // The player joins the board and sees another player's listing.
      await open('board');
      await until('the join form', () => has('#r-go'));
      await js("document.getElementById('r-name').value = 'Kaya', document.getElementById('r-go').click(), true");
      await until('the listing', () => has('#b-list .card'));
      assert.equal(await textOf('#b-list .card-title'), 'Arbiter carry <script>window.__pwned=1</script>');
      assert.equal(await js('window.__pwned'), undefined);
      assert.ok(await has('#b-list [data-act="request"]'));
      assert.ok(svc.seen.some((r) => r.path === '/v1/listings' && r.auth.startsWith('Bearer tok-')), 'asked with the new token');
      // The desktop here has no secret store: the settings page says the sign-in lasts this session.
      shot('board');
      await open('settings');
      await until('the session note', async () => (await textOf('#api-session-note')).includes('until the app closes'));

      await open('currency');
      await until('the market list', () => has('#cm-list tr[data-item="divine"]'));
      await js("document.querySelector('#cm-list tr[data-item=\"divine\"] td:nth-child(2)').click(), true");
      await until('the chart', () => has('#cmd-chart svg .line'));
      assert.match(await js("document.querySelector('#cmd-chart .line').getAttribute('d')"), /^M56\.0,[\d.]+(L[\d.]+,[\d.]+)+$/);
      shot('currency-chart');

      await open('market');
      await js("document.getElementById('mk-q').value = 'Stellar Amulet', document.getElementById('mk-go').click(), true");
      await until('market listings', async () => (await js("document.querySelectorAll('#mk-list .mk-card').length")) === 20);
      assert.equal(await textOf('#mk-count'), '25 listed');
      // The currency pictures come from the build's picture host, which the pages' policy lets through.
      await until('a currency picture', () => js("[...document.querySelectorAll('#mk-list .cur img')].some((i) => i.complete && i.naturalWidth === 1)"));
      assert.ok(trade.pictures.includes('/gen/image/exalted.png'));
      assert.ok(trade.seen.some((r) => r.path.startsWith('/api/trade2/search/poe2/')));
      shot('market');

      assert.deepEqual(app.stderr.join('').match(/Uncaught.*/g) ?? [], []);
      assert.deepEqual(await app.quit(), { code: 0, signal: null });
    } finally {
      // The stand-ins go even when the program could not start or stop.
      await Promise.allSettled([app?.stop(), trade.stop(), svc.close()]);
    }
  });
