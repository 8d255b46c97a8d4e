import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, shutdown } from '../harness.mjs';

after(shutdown);

const offer = (item, price = '5 divine') =>
  `Hi, I would like to buy your ${item} listed for ${price} in Standard (stash tab "~b/o"; position: left 3, top 7)`;
const whisper = (name, text) => ({ type: 'whisper', incoming: true, name, text });

// screen: { top, monitor } in physical pixels, for a window that knows where it stands.
async function open(commands = {}, screen = null, clock = null) {
  const win = { width: 360, height: 140 };
  const h = await openPage('/trade.html', {
    clock,
    commands: { set_trade_visible: () => null, send_chat: () => null, ...commands },
    viewport: { width: 360, height: 600 },
    windowOp: (op, args) => {
      if (op === 'inner_size') return { width: win.width * (screen ? screen.scale : 1), height: win.height * (screen ? screen.scale : 1) };
      if (op === 'scale_factor') return screen ? screen.scale : 1;
      if (op === 'set_size') Object.assign(win, args);
      if (op === 'outer_position' && screen) return { x: 1500, y: screen.top };
      if (op === 'current_monitor' && screen) return { x: 0, y: 0, ...screen.monitor, scale_factor: screen.scale };
      return null;
    },
  });
  await h.page.waitForFunction(() => document.querySelector('#header svg'));
  return { h, win };
}

const cards = (h) => h.page.evaluate(() => [...document.querySelectorAll('.card')].map((c) => ({
  buyer: c.querySelector('.buyer').textContent,
  time: c.querySelector('.time').textContent,
  lines: [...c.querySelectorAll('.row:not(.head)')].map((r) => r.textContent),
  price: c.querySelector('.price') && c.querySelector('.price').textContent,
  replies: [...c.querySelectorAll('.reply')].map((b) => [b.textContent, b.title, b.classList.contains('sent')]),
})));
const visible = (h) => h.calls.filter((c) => c.name === 'set_trade_visible').map((c) => c.args.visible);
const sent = (h) => h.calls.filter((c) => c.name === 'send_chat').map((c) => c.args.text);

test('offers of each form become cards, newest first; the window follows the cards', async () => {
  const { h, win } = await open();
  assert.deepEqual(visible(h), [false]);
  assert.equal(await h.page.textContent('#count'), '');
  await h.fire('log-event', whisper('Zrax', 'hello there'));
  await h.fire('log-event', { ...whisper('Zrax', 'wtb bow'), incoming: false });
  assert.deepEqual(await cards(h), []);

  await h.fire('log-event', whisper('Zrax', offer('Ember Band')));
  await h.fire('log-event', whisper('Yurn', "Hi, I'd like to buy your 10 Divine Orb for my 2000 Exalted Orb in Standard."));
  await h.fire('log-event', whisper('Mira', 'wtb your bow?'));
  const c = await cards(h);
  assert.deepEqual(c.map((x) => x.buyer), ['Mira', 'Yurn', 'Zrax']);
  assert.deepEqual(c[2].lines, ['Ember Band · 5 divine', 'Standard · "~b/o" · 3, 7']);
  assert.equal(c[2].price, '5 divine');
  assert.deepEqual(c[1].lines, ['10 Divine Orb · 2000 Exalted Orb', 'Standard']);
  assert.deepEqual(c[0].lines, ['wtb your bow?']);
  assert.equal(c[0].time, 'şimdi');
  assert.deepEqual(c[2].replies, [
    ['Davet', '/invite Zrax', false], ['Takas', '/tradewith Zrax', false],
    ['Teşekkür', '@Zrax ty, gl!', false], ['At', '/kick Zrax', false]]);
  assert.equal(await h.page.textContent('#count'), '3');
  assert.equal(visible(h).at(-1), true);
  // The window is fitted to the panel.
  const panel = await h.page.evaluate(() => Math.ceil(document.getElementById('wrap').getBoundingClientRect().height));
  assert.equal(win.height, panel);
  assert.equal(win.width, 360);
  // Only the newest card plays the highlight.
  assert.deepEqual(await h.page.evaluate(() => [...document.querySelectorAll('.card')].map((e) => e.classList.contains('new'))), [true, false, false]);

  await h.fire('lang-changed', 'en');
  const en = await cards(h);
  assert.deepEqual(en[0].replies.map((r) => r[0]), ['Invite', 'Trade', 'Thanks', 'Kick']);
  assert.equal(en[0].time, 'now');
  assert.equal(await h.page.textContent('.title'), 'Trade');

  await h.page.click('#clear');
  assert.deepEqual(await cards(h), []);
  assert.equal(visible(h).at(-1), false);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a repeated whisper replaces its card; the seventh pushes out the oldest', async () => {
  const { h } = await open();
  await h.fire('log-event', whisper('Zrax', offer('Ember Band')));
  await h.fire('log-event', whisper('Zrax', offer('Ember Band')));
  assert.equal((await cards(h)).length, 1);
  await h.fire('log-event', whisper('Zrax', offer('Grim Bow')));
  assert.equal((await cards(h)).length, 2);
  for (let i = 1; i <= 5; i++) await h.fire('log-event', whisper(`P${i}`, offer(`Ring ${i}`)));
  const c = await cards(h);
  assert.deepEqual(c.map((x) => x.buyer), ['P5', 'P4', 'P3', 'P2', 'P1', 'Zrax']);
  assert.equal(c[5].lines[0], 'Grim Bow · 5 divine');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('replies are typed through send_chat: sent ones are marked, kick removes the card, failures show for three seconds', async () => {
  let fail = null;
  const { h } = await open({ send_chat: () => { if (fail) throw fail; return null; } });
  await h.fire('log-event', whisper('Zrax', offer('Ember Band')));
  await h.fire('log-event', whisper('Yurn', offer('Grim Bow')));
  const zrax = '.card:nth-child(2)';

  await h.page.click(`${zrax} [data-reply="invite"]`);
  await h.page.click(`${zrax} [data-reply="thanks"]`);
  assert.deepEqual(sent(h), ['/invite Zrax', '@Zrax ty, gl!']);
  assert.deepEqual((await cards(h))[1].replies.map((r) => r[2]), [true, false, true, false]);

  fail = 'game_not_focused';
  await h.page.click(`${zrax} [data-reply="trade"]`);
  await h.page.waitForSelector('#err:not([hidden])');
  assert.equal(await h.page.textContent('#err'), 'Oyun önde değil, komut gönderilmedi.');
  assert.deepEqual((await cards(h))[1].replies.map((r) => r[2]), [true, false, true, false]);
  fail = 'not_allowed';
  await h.page.click(`${zrax} [data-reply="kick"]`);
  await h.page.waitForFunction(() => document.getElementById('err').textContent === 'Komut gönderilemedi.');
  assert.equal((await cards(h)).length, 2);
  // The error line goes away by itself.
  await h.page.waitForSelector('#err', { state: 'hidden', timeout: 4500 });

  fail = null;
  await h.page.click(`${zrax} [data-reply="kick"]`);
  assert.deepEqual(sent(h).at(-1), '/kick Zrax');
  assert.deepEqual((await cards(h)).map((c) => c.buyer), ['Yurn']);
  await h.page.click('.card [data-dismiss]');
  assert.deepEqual(await cards(h), []);
  assert.equal(visible(h).at(-1), false);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('names and whisper texts stay text', async () => {
  const { h } = await open();
  const name = '<img src=x onerror="window.__pwned=1">';
  const item = '<b onmouseover="window.__pwned=2">Ring</b> & "Co"';
  await h.fire('log-event', whisper(name, offer(item, '<i>1</i> chaos')));
  await h.fire('log-event', whisper('a"b', `wtb <script>window.__pwned=3</script> '`));
  const c = await cards(h);
  assert.equal(c[1].buyer, name);
  assert.deepEqual(c[1].lines[0], `${item} · <i>1</i> chaos`);
  assert.equal(c[1].replies[0][1], `/invite ${name}`);
  assert.equal(c[0].lines[0], `wtb <script>window.__pwned=3</script> '`);
  assert.equal(c[0].replies[2][1], '@a"b ty, gl!');
  assert.equal(await h.page.evaluate(() => document.querySelectorAll('#cards img, #cards b, #cards i, #cards script').length), 0);
  await h.page.hover('.card .row.item');
  assert.equal(await h.page.evaluate(() => window.__pwned), undefined);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('six tall cards low on the screen: the window stops at the bottom of its monitor and the cards scroll', async () => {
  // Top at 460 logical pixels on a 1080-pixel monitor, scale 1.5: 620 pixels of room.
  const { h, win } = await open({}, { scale: 1.5, top: 690, monitor: { width: 2880, height: 1620 } });
  for (let i = 1; i <= 6; i++) {
    await h.fire('log-event', whisper(`Buyer${i}`, offer(`Sapphire Ring of a Very Long Name Number ${i} Sapphire Ring`)));
  }
  await h.page.setViewportSize({ width: 360, height: win.height });
  assert.equal(win.height, 620);
  const box = await h.page.evaluate(() => {
    const c = document.getElementById('cards');
    return { wrap: Math.ceil(document.getElementById('wrap').getBoundingClientRect().height), scroll: c.scrollHeight, client: c.clientHeight };
  });
  assert.ok(box.scroll > box.client, JSON.stringify(box));
  assert.ok(box.wrap <= 620, JSON.stringify(box));
  // The oldest card is there to answer after scrolling.
  await h.page.click('.card:last-child [data-reply="invite"]');
  assert.deepEqual(sent(h), ['/invite Buyer1']);
  // A new offer scrolls back to the top, where it arrives.
  await h.fire('log-event', whisper('Late', offer('Amulet')));
  assert.equal(await h.page.evaluate(() => document.getElementById('cards').scrollTop), 0);
  // With fewer cards the window shrinks back to the panel.
  await h.page.click('#clear');
  await h.fire('log-event', whisper('Zrax', offer('Ember Band')));
  const panel = await h.page.evaluate(() => Math.ceil(document.getElementById('wrap').getBoundingClientRect().height));
  assert.equal(win.height, panel);
  assert.equal(await h.page.evaluate(() => document.getElementById('cards').style.maxHeight), '');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('relative times move on while the cards can be seen; a hidden window is not redrawn, and is right again as soon as it is shown', async () => {
  const { h } = await open({}, null, new Date('2026-12-26T12:00:00Z'));
  const { page } = h;
  // The window's visibility as the engine reports it, driven by the test.
  await page.evaluate(() => {
    window.__shown = true;
    Object.defineProperty(document, 'visibilityState', { get: () => (window.__shown ? 'visible' : 'hidden'), configurable: true });
  });
  const setShown = (on) => page.evaluate((v) => { window.__shown = v; document.dispatchEvent(new Event('visibilitychange')); }, on);
  const times = async () => (await cards(h)).map((c) => c.time);
  const draws = () => visible(h).length;

  // An empty board redraws nothing as time passes.
  await page.clock.runFor(120_000);
  assert.equal(draws(), 1);
  await h.fire('lang-changed', 'en');
  await h.fire('log-event', whisper('Zrax', offer('Ember Band')));
  assert.deepEqual(await times(), ['now']);
  await page.clock.runFor(61_000);
  assert.deepEqual(await times(), ['1 min ago']);

  await setShown(false);
  const hidden = draws();
  await page.clock.runFor(5 * 60_000);
  assert.equal(draws(), hidden, 'nothing is redrawn behind the game');
  assert.deepEqual(await times(), ['1 min ago']);
  await setShown(true);
  assert.deepEqual(await times(), ['6 min ago'], 'right at once when shown');
  await page.clock.runFor(60_000);
  assert.deepEqual(await times(), ['7 min ago'], 'and moving on again');

  await page.click('#clear');
  const cleared = draws();
  await page.clock.runFor(120_000);
  assert.equal(draws(), cleared, 'a cleared board stops redrawing');
  assert.deepEqual(h.errors, []);
  await h.close();
});
