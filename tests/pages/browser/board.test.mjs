// The service board in Chromium against the web service's loopback stand-in.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { shutdown } from '../harness.mjs';
import { startServiceStandin } from '../service-standin.mjs';
import { openMain, show, text, until } from './service-pages.mjs';

let svc;
before(async () => { svc = await startServiceStandin(); });
after(async () => { await svc.close(); await shutdown(); });

const seen = (path, method) => svc.seen.filter((r) => r.path === path && (!method || r.method === method));
const tabs = (page) => page.$$eval('#b-tabs button', (b) => b.map((x) => `${x.dataset.tab}${x.disabled ? ':off' : ''}${x.classList.contains('active') ? ':on' : ''}`));
const toast = (page) => page.waitForSelector('#b-toast:not([hidden])').then(() => text(page, '#b-toast'));
const actions = (page) => page.$$eval('#b-list .card', (cards) => cards.map((c) =>
  [c.querySelector('.card-title').textContent, [...c.querySelectorAll('[data-act], [data-ract]')].map((b) => b.dataset.act || b.dataset.ract).join(',')]));

test('joining: no request before it, a short name refused, then the tabs and a heartbeat on the next tick of the 60 s timer', async () => {
  svc.seen.length = 0;
  const h = await openMain(svc, { lang: 'en', clock: true, commands: { start_watch: () => ({ char_name: 'Ember_Ana', zone: null }) } });
  const { page } = h;
  await show(page, 'board');
  await page.waitForSelector('#r-go');
  assert.equal(await page.inputValue('#r-char'), 'Ember_Ana', 'the character from the game state is offered');
  assert.deepEqual(await tabs(page), ['service:on', 'wtb', 'wts', 'mine:off', 'requests:off']);
  await page.clock.runFor(61_000);
  assert.deepEqual(svc.seen.filter((r) => !r.path.startsWith('/v1/currency')), [], 'nothing is asked without a token');

  await page.fill('#r-name', '  ab  ');
  await page.click('#r-go');
  assert.equal(await toast(page), 'The name needs at least 3 characters.');
  assert.equal(seen('/v1/auth/register').length, 0);

  await page.fill('#r-name', ' Kaya ');
  await page.fill('#r-char', '');
  await page.click('#r-go');
  await page.waitForSelector('#b-list');
  assert.equal(await text(page, '#b-toast'), 'Welcome, Kaya!');
  assert.equal(seen('/v1/auth/register')[0].body, '{"displayName":"Kaya"}', 'an empty character name is left out');
  assert.match(h.secret.token, /^tok-/, 'the token goes to the native secret store');
  assert.equal(await page.evaluate(() => localStorage.getItem('apiToken')), null);
  assert.deepEqual(await tabs(page), ['service:on', 'wtb', 'wts', 'mine', 'requests']);
  assert.match(await text(page, '#b-me'), /Kaya.*New.*\+0 \/ −0/);

  assert.equal(seen('/v1/heartbeat').length, 0);
  await page.clock.runFor(60_000);
  await until(() => seen('/v1/heartbeat').length === 1, 'a beat on the next tick');
  const beat = seen('/v1/heartbeat')[0];
  assert.deepEqual(beat.json, { inGame: false, league: 'Standard' });
  assert.equal(beat.auth, `Bearer ${h.secret.token}`);
  await h.fire('game-focus', true);
  await show(page, 'home');
  await page.clock.runFor(60_000);
  await until(() => seen('/v1/heartbeat').length === 2, 'beats go on whichever page is shown');
  assert.equal(seen('/v1/heartbeat')[1].json.inGame, true);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a token the service refuses with 401 is dropped; an unreachable service keeps it and the beats', async () => {
  const h = await openMain(svc, { lang: 'tr', token: 'stale-token' });
  await show(h.page, 'board');
  await h.page.waitForSelector('#r-go');
  await until(() => h.secret.token === null, 'token removed');
  assert.equal(await text(h.page, '.register .panel-head'), 'Hizmet Pazarına katıl');
  await h.close();

  svc.seen.length = 0;
  // The engine sends a dropped request once more, so the beats are refused
  // instead, to be counted one by one.
  svc.hook = (r) => (r.path === '/v1/heartbeat' ? { status: 503 } : { drop: true });
  const h2 = await openMain(svc, { lang: 'en', token: 'kept-token', clock: true });
  const { page } = h2;
  await show(page, 'board');
  await page.waitForSelector('#b-list .empty-row.bad');
  assert.deepEqual(await tabs(page), ['service:on', 'wtb', 'wts', 'mine:off', 'requests:off']);
  assert.equal(await text(page, '#b-me'), '');
  assert.equal(await text(page, '#b-list'), "Couldn't reach the server.");
  assert.equal(h2.secret.token, 'kept-token');
  const beats = () => seen('/v1/heartbeat').length;
  await until(() => beats() === 1, 'a beat at once');
  // A minute at a time: each beat is answered before the clock could reach
  // its request's time limit (a clock run past it aborts the request unsent).
  await page.clock.runFor(60_000);
  await until(() => beats() === 2, 'a beat after a minute');
  await page.clock.runFor(60_000);
  await until(() => beats() === 3, 'another beat after two minutes');
  svc.hook = null;
  await h2.close();
});

test('browse lists: who gets which button, filters, the whisper copied, and hostile text kept inert', async () => {
  const me = svc.addUser('tok-me', 'Kaya', 'KayaChar');
  const ana = svc.addUser('tok-ana', 'Ana', 'AnaWitch');
  const nochar = svc.addUser('tok-nc', 'Nochar', '');
  svc.addListing(ana, { kind: 'service', category: 'boss_carry', league: 'Standard', title: 'Arbiter carry', description: 'line 1\nline 2', price: { amount: 2, currency: 'divine' } });
  svc.addListing(me, { kind: 'service', category: 'leveling', league: 'Standard', title: 'My own leveling' });
  svc.addListing(nochar, { kind: 'wtb', league: 'Standard', title: 'Buying maps' });
  svc.addListing(ana, { kind: 'wtb', league: 'Standard', title: '<img src=x onerror="window.__pwned=1">', owner: { online: false } });
  svc.seen.length = 0;
  const h = await openMain(svc, { lang: 'en', token: 'tok-me' });
  const { page } = h;
  await h.page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await show(page, 'board');
  await page.waitForSelector('#b-list .card');
  assert.deepEqual(await actions(page), [['Arbiter carry', 'request,whisper'], ['My own leveling', '']]);
  assert.deepEqual(seen('/v1/listings').at(-1).query, { kind: 'service', league: 'Standard', pageSize: '50' });
  assert.equal(await text(page, '.card .tag'), 'Boss Carry');
  assert.equal(await text(page, '.card .price'), '2 Divine');
  assert.equal(await text(page, '.card .card-desc'), 'line 1\nline 2');

  await page.click('[data-act="whisper"]');
  assert.equal(await toast(page), 'Copied; paste it into chat in game.');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '@AnaWitch Hi, about your listing: Arbiter carry');
  assert.equal(h.calls.filter((c) => c.name === 'send_chat').length, 0, 'never typed into the game');

  // A chip empties the search and loads that category; All loads without one.
  await page.fill('#f-q', 'arb');
  await until(() => seen('/v1/listings').at(-1).query.q === 'arb', 'search after the pause');
  await page.click('[data-cat="leveling"]');
  await until(() => seen('/v1/listings').at(-1).query.category === 'leveling', 'category');
  assert.equal(await page.inputValue('#f-q'), '');
  assert.equal(seen('/v1/listings').at(-1).query.q, undefined);
  await page.waitForFunction(() => document.querySelector('#b-list .card-title')?.textContent === 'My own leveling');
  await page.click('[data-cat=""]');
  await until(() => !('category' in seen('/v1/listings').at(-1).query), 'all');
  await page.check('#f-online');
  await until(() => seen('/v1/listings').at(-1).query.online === 'true', 'online only');

  await page.click('[data-tab="wtb"]');
  await page.waitForFunction(() => document.querySelectorAll('#b-list .card').length === 2 || document.querySelector('#b-list .card'));
  await page.uncheck('#f-online');
  await page.waitForFunction(() => document.querySelectorAll('#b-list .card').length === 2);
  assert.deepEqual(await actions(page), [['Buying maps', ''], ['<img src=x onerror="window.__pwned=1">', 'whisper']]);
  assert.equal(await text(page, '.card .tag.wtb'), 'WTB');
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.equal(await page.$$eval('#b-list img', (i) => i.length), 0);

  // Typing fast asks once, 350 ms after the last key.
  const before = seen('/v1/listings').length;
  await page.type('#f-q', 'maps', { delay: 60 });
  await page.waitForTimeout(500);
  assert.equal(seen('/v1/listings').length, before + 1);
  assert.equal(seen('/v1/listings').at(-1).query.q, 'maps');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('own listings: the form\'s fields as sent, refusals keep the form, bump and delete', async () => {
  svc.addUser('tok-own', 'Ownerr', 'OwnChar');
  svc.seen.length = 0;
  const h = await openMain(svc, { lang: 'en', token: 'tok-own' });
  const { page } = h;
  await show(page, 'board');
  await page.click('[data-tab="mine"]');
  await page.waitForFunction(() => document.getElementById('b-list').textContent === 'You have no listings yet.');
  assert.equal(await page.isVisible('#n-cat-wrap'), true);
  await page.selectOption('#n-kind', 'wtb');
  assert.equal(await page.isVisible('#n-cat-wrap'), false);
  await page.fill('#n-title', '  Buying a Mirror  ');
  await page.click('#n-go');
  assert.equal(await toast(page), 'Listing published.');
  assert.deepEqual(seen('/v1/listings', 'POST').at(-1).json,
    { kind: 'wtb', category: null, league: 'Standard', title: 'Buying a Mirror', description: '', priceAmount: null, priceCurrency: null });
  await page.waitForSelector('#b-list .card');
  assert.equal(await page.inputValue('#n-title'), '', 'drawn anew with an empty form');
  assert.deepEqual(await actions(page), [['Buying a Mirror', 'bump,delete']]);
  assert.equal(await text(page, '.card .card-foot .muted'), 'Live');

  await page.selectOption('#n-kind', 'service');
  await page.selectOption('#n-cat', 'crafting');
  await page.fill('#n-title', 'Crafting for USD');
  await page.fill('#n-amount', '0');
  await page.selectOption('#n-cur', 'chaos');
  await page.click('#n-go');
  await page.waitForSelector('#b-toast.bad');
  assert.equal(await text(page, '#b-toast'), 'Real-money listings are not allowed.');
  assert.deepEqual(seen('/v1/listings', 'POST').at(-1).json,
    { kind: 'service', category: 'crafting', league: 'Standard', title: 'Crafting for USD', description: '', priceAmount: 0, priceCurrency: 'chaos' });
  assert.equal(await page.inputValue('#n-title'), 'Crafting for USD', 'the form keeps what was typed');

  svc.hook = (r) => (r.path.endsWith('/bump') ? { status: 429, error: 'bump_cooldown' } : null);
  await page.click('[data-act="bump"]');
  await page.waitForFunction(() => document.getElementById('b-toast').textContent === 'You bumped this recently; wait a bit.');
  svc.hook = null;
  await page.click('[data-act="bump"]');
  await page.waitForFunction(() => document.getElementById('b-toast').textContent === 'Listing bumped.');
  const bump = svc.seen.filter((r) => r.path.endsWith('/bump')).at(-1);
  assert.equal(bump.body, '');
  assert.equal(bump.contentType, undefined, 'a POST without a body has no content type');

  await page.click('[data-act="delete"]');
  await page.click('.dlg [data-r="0"]');
  assert.equal(svc.seen.filter((r) => r.method === 'DELETE').length, 0, 'declined: nothing sent');
  await page.click('[data-act="delete"]');
  await page.click('.dlg [data-r="1"]');
  await page.waitForFunction(() => document.getElementById('b-list').textContent === 'You have no listings yet.');
  assert.equal(svc.seen.filter((r) => r.method === 'DELETE').length, 1);
  assert.deepEqual(h.errors.filter((e) => !e.startsWith('Failed to load resource')), []);
  await h.close();
});

test('requests: the buttons of each state, templates copied, the dialogs, and a later 401 keeps the token', async () => {
  svc.addUser('tok-rq', 'Seller', 'SellerChar');
  svc.requests.length = 0;
  const pend = svc.addRequest({ role: 'incoming', status: 'pending', listing: { title: 'Carry', price: null }, message: 'please <b>now</b>', other: { displayName: 'Buyer', characterName: '', online: true } });
  svc.addRequest({ role: 'incoming', status: 'accepted', listing: { title: 'Leveling', price: { amount: 5, currency: 'exalted' } }, other: { displayName: 'Bea', characterName: 'BeaChar', online: false } });
  svc.addRequest({ role: 'incoming', status: 'completed', canVouch: true, listing: { title: 'Done job' }, other: { displayName: 'Cem', characterName: 'CemChar', online: true } });
  svc.addRequest({ role: 'outgoing', status: 'accepted', listing: { title: 'Out accepted' }, other: { displayName: 'Dua', characterName: 'DuaChar', online: true } });
  svc.addRequest({ role: 'outgoing', status: 'declined', listing: { title: 'Out declined' }, other: { displayName: 'Eda', characterName: '', online: true } });
  svc.seen.length = 0;
  const h = await openMain(svc, { lang: 'en', token: 'tok-rq' });
  const { page } = h;
  await h.page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await show(page, 'board');
  await page.click('[data-tab="requests"]');
  await page.waitForSelector('#b-list .card');
  assert.deepEqual(await actions(page), [['Carry', 'accept,decline'], ['Leveling', 'complete'], ['Done job', 'vouch_up,vouch_down']]);
  assert.equal(await text(page, '#b-list .card-desc'), '“please <b>now</b>”');
  assert.equal(await page.$$eval('#b-list .card:nth-child(2) [data-tpl]', (c) => c.length), 4);
  assert.equal(await page.$$eval('#b-list .card:nth-child(1) [data-tpl]', (c) => c.length), 0, 'no character name, no templates');
  await page.click('#b-list .card:nth-child(2) [data-tpl="3"]');
  await page.waitForFunction(() => document.getElementById('b-toast').textContent.startsWith('Copied'));
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '@BeaChar Done, thanks!');

  // Negative vouch: cancelling sends nothing and reloads nothing; an empty reason sends only the verdict.
  const loads = () => seen('/v1/requests').length;
  const before = loads();
  await page.click('[data-ract="vouch_down"]');
  await page.click('.dlg [data-r="0"]');
  await page.waitForTimeout(100);
  assert.equal(svc.seen.filter((r) => r.path.endsWith('/vouch')).length, 0);
  assert.equal(loads(), before);
  await page.click('[data-ract="vouch_down"]');
  await page.click('.dlg [data-r="1"]');
  await until(() => loads() === before + 1, 'drawn anew');
  assert.equal(svc.seen.filter((r) => r.path.endsWith('/vouch'))[0].body, '{"positive":false}');

  await page.click(`[data-ract="accept"][data-id="${pend.id}"]`);
  await until(() => pend.status === 'accepted', 'accepted');
  await page.waitForFunction(() => document.querySelectorAll('#b-list [data-ract="complete"]').length === 2);

  await page.click('[data-role="outgoing"]');
  await page.waitForFunction(() => document.querySelector('#b-list .card-title')?.textContent === 'Out accepted');
  assert.deepEqual(await actions(page), [['Out accepted', 'complete,cancel'], ['Out declined', '']]);

  svc.hook = (r) => (r.path.endsWith('/cancel') ? { status: 401, error: 'unauthorized' } : null);
  await page.click('[data-ract="cancel"]');
  await page.waitForSelector('#b-toast.bad');
  assert.equal(await text(page, '#b-toast'), 'Session invalid, join again.');
  assert.equal(h.secret.token, 'tok-rq', 'only the start-up check drops the token');
  svc.hook = null;

  // A request for another user's service with a note, and one without.
  await page.click('[data-tab="service"]');
  await page.waitForSelector('#b-list .card [data-act="request"]');
  await page.click('[data-act="request"]');
  await page.click('.dlg [data-r="1"]');
  await page.waitForFunction(() => document.getElementById('b-toast').textContent === 'Request sent.');
  const sent = svc.seen.filter((r) => r.path.endsWith('/requests') && r.method === 'POST');
  assert.equal(sent.at(-1).body, '{}');
  assert.equal(sent.at(-1).contentType, 'application/json');
  assert.deepEqual(h.errors.filter((e) => !e.startsWith('Failed to load resource')), []);
  await h.close();
});

test('the league box: emptied, it stores and shows Standard and tells the service', async () => {
  svc.addUser('tok-lg', 'Leaguer', '');
  svc.seen.length = 0;
  const h = await openMain(svc, { lang: 'en', token: 'tok-lg', storage: { league: 'Dawn' } });
  const { page } = h;
  await show(page, 'board');
  await page.waitForSelector('#b-list .empty-row');
  assert.equal(await page.inputValue('#b-league'), 'Dawn');
  await page.fill('#b-league', '   ');
  await page.press('#b-league', 'Enter');
  await until(() => seen('/v1/me', 'PATCH').length === 1, 'updateMe');
  assert.deepEqual(seen('/v1/me', 'PATCH')[0].json, { league: 'Standard' });
  assert.equal(await page.inputValue('#b-league'), 'Standard');
  assert.equal(await page.evaluate(() => localStorage.getItem('league')), 'Standard');
  await until(() => seen('/v1/listings').at(-1).query.league === 'Standard', 'the list reloads in the league');
  await h.close();
});
