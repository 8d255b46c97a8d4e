// Search with batched fetches, listing records, price summary, league and
// address helpers, error messages and display helpers.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { tradeData } from './trade2-fixtures.mjs';

const calls = [];
const commands = {};
globalThis.__morviBridge = {
  invoke: async (name, args) => {
    calls.push({ name, args: JSON.parse(JSON.stringify(args)) });
    if (!commands[name]) throw `command ${name} not found`;
    return commands[name](args);
  },
};
const store = new Map();
globalThis.localStorage = {
  getItem: (k) => (store.has(k) ? store.get(k) : null),
  setItem: (k, v) => store.set(k, String(v)),
  removeItem: (k) => store.delete(k),
};

// The trade modules, one job each, reached here as one.
const t2 = Object.assign({}, ...await Promise.all(['hosts', 'data', 'chat', 'listings', 'leagues', 'display']
  .map((m) => import(`../../frontend/assets/trade/${m}.js`))));

beforeEach(() => {
  calls.length = 0;
  store.clear();
  for (const k of Object.keys(commands)) delete commands[k];
  commands.trade_data = ({ kind }) => tradeData(kind);
});

const ids = (n) => Array.from({ length: n }, (_, i) => `id${i + 1}`);
const fetchAnswer = ({ ids: batch }) => ({
  result: batch.map((id) => ({ id, listing: { price: { amount: 1, currency: 'divine' }, account: { name: 'acc_' + id } }, item: {} })),
});

test('searchListings fetches the first ids in batches of ten, one after the other', async () => {
  commands.trade_search = () => ({ id: 'Q1', total: 35, result: ids(35) });
  let running = 0;
  commands.trade_fetch = async (args) => {
    assert.equal(running++, 0, 'fetches never overlap');
    await new Promise((r) => setTimeout(r, 5));
    running--;
    return fetchAnswer(args);
  };
  const r = await t2.searchListings('Ember League', { query: {} }, 20);
  const fetches = calls.filter((c) => c.name === 'trade_fetch').map((c) => c.args);
  assert.deepEqual(fetches, [{ ids: ids(10), queryId: 'Q1' }, { ids: ids(20).slice(10), queryId: 'Q1' }]);
  assert.deepEqual(calls[0], { name: 'trade_search', args: { league: 'Ember League', query: { query: {} } } });
  assert.equal(r.id, 'Q1');
  assert.equal(r.total, 35);
  assert.deepEqual(r.results.map((l) => l.id), ids(20));

  calls.length = 0;
  await t2.searchListings('L', {});
  assert.equal(calls.filter((c) => c.name === 'trade_fetch').length, 1, 'the default limit is ten');
});

test('searchListings: no ids means no fetch; a failed fetch fails the whole search', async () => {
  commands.trade_search = () => ({ id: 'Q0', total: 0, result: [] });
  assert.deepEqual(await t2.searchListings('L', {}, 20), { id: 'Q0', total: 0, results: [] });
  assert.equal(calls.length, 1);

  commands.trade_search = () => ({ id: 'Q2', total: 15, result: ids(15) });
  let n = 0;
  commands.trade_fetch = (args) => {
    if (++n === 2) throw 'rate_limited:9';
    return fetchAnswer(args);
  };
  await assert.rejects(t2.searchListings('L', {}, 20), (e) => e === 'rate_limited:9');
  commands.trade_search = () => {
    throw 'http_400:Invalid query';
  };
  await assert.rejects(t2.searchListings('L', {}, 20), (e) => e === 'http_400:Invalid query');
});

test('fetched listings become page records', async () => {
  commands.trade_search = () => ({ id: 'Q', total: 3, result: ['a', 'b', 'c'] });
  commands.trade_fetch = () => ({
    result: [
      {
        id: 'a',
        listing: {
          price: { amount: 3, currency: 'exalted', type: '~price' },
          account: { name: 'Acc#1', lastCharacterName: 'Hero', online: { league: 'Ember League' } },
          whisper: '@Hero hi', indexed: '2025-01-01T00:00:00Z',
        },
        item: {
          name: 'Ember Beads', typeLine: 'Stellar Amulet', ilvl: 74,
          properties: [{ name: 'Armour', values: [['20', 0]] }, { name: '[Quality]', values: [['+17% (augmented)', 1]] }],
          implicitMods: ['+12 to [Strength]'],
          runeMods: [{ description: '+10% to [Resistances|Fire Resistance]' }],
          explicitMods: ['+30% to Cold Resistance', 42],
        },
      },
      null,
      { id: 'c', listing: { price: null, account: { name: 'Solo', online: null } }, item: { typeLine: 'Ruby Ring' } },
    ],
  });
  const [a, c, ...rest] = (await t2.searchListings('L', {}, 20)).results;
  assert.equal(rest.length, 0, 'null members are skipped');
  assert.deepEqual(a, {
    id: 'a', price: { amount: 3, currency: 'exalted', type: '~price' }, seller: 'Hero', account: 'Acc#1', online: true,
    whisper: '@Hero hi', indexed: '2025-01-01T00:00:00Z', name: 'Ember Beads', typeLine: 'Stellar Amulet', ilvl: 74,
    quality: 17, mods: ['+12 to Strength', '+10% to Fire Resistance', '+30% to Cold Resistance', ''],
  });
  assert.equal(c.seller, 'Solo');
  assert.equal(c.online, false);
  assert.equal(c.price, undefined);
  assert.equal(c.quality, undefined);
  assert.equal(c.ilvl, undefined);
});

test('summarizePrices: the most common currency, its lowest and middle price', async () => {
  await t2.loadTradeData();
  const p = (amount, currency) => ({ price: { amount, currency } });
  const cases = [
    [[p(1, 'divine'), p(50, 'exalted'), p(1, 'divine'), p(60, 'exalted'), p(2, 'divine')],
      { currencyId: 'divine', currency: 'Divine Orb', min: 1, median: 1, count: 3 }],
    [[p(4, 'chaos'), p(2, 'chaos'), p(3, 'chaos'), p(1, 'chaos')], { currencyId: 'chaos', currency: 'Chaos', min: 1, median: 3, count: 4 }],
    // Without an image entry the short name stands in; a tie goes to the currency seen first.
    [[p(5, 'regal'), p(9, 'mystery'), p(6, 'mystery'), p(7, 'regal')], { currencyId: 'regal', currency: 'Regal', min: 5, median: 7, count: 2 }],
    [[p(9, 'mystery')], { currencyId: 'mystery', currency: 'mystery', min: 9, median: 9, count: 1 }],
    [[{ price: undefined }, {}, p(null, 'divine')], undefined],
    [[], undefined],
  ];
  for (const [listings, want] of cases) assert.deepEqual(t2.summarizePrices(listings), want);
  const twenty = Array.from({ length: 20 }, (_, i) => p(20 - i, 'exalted'));
  assert.equal(t2.summarizePrices(twenty).median, 11, 'the 11th lowest of 20');
});

test('defaultLeague: stored preference, first softcore league, fallbacks', async () => {
  store.set('league', 'Private League');
  assert.equal(await t2.defaultLeague(), 'Private League');
  assert.equal(calls.length, 0);

  store.set('league', '');
  assert.equal(await t2.defaultLeague(), 'Ember League');
  assert.equal(store.get('league'), 'Ember League');

  store.clear();
  commands.trade_data = () => ({ result: [{ id: 'Standard' }, { id: 'Hardcore' }, { id: 'HC Trial' }, { id: 'Trial Hardcore SSF' }] });
  assert.equal(await t2.defaultLeague(), 'Standard');
  assert.equal(store.get('league'), 'Standard');

  store.clear();
  commands.trade_data = () => {
    throw 'network: down';
  };
  assert.equal(await t2.defaultLeague(), 'Standard');
  assert.equal(store.has('league'), false, 'a failed look-up stores nothing');

  commands.trade_data = ({ kind }) => tradeData(kind);
  assert.deepEqual(await t2.leagueList(), ['Standard', 'Hardcore', 'Ember League', 'HC Ember League']);
});

test('trade-site addresses and the seller search', async () => {
  assert.equal(t2.siteSearchUrl('Ember League', 'abc123'), 'https://www.pathofexile.com/trade2/search/poe2/Ember%20League/abc123');
  assert.equal(t2.siteSearchUrl("Öz (x)*!~'", 'q'), "https://www.pathofexile.com/trade2/search/poe2/%C3%96z%20(x)*!~'/q");
  assert.equal(t2.siteSearchUrl('L', '../x?y'), 'https://www.pathofexile.com/trade2/search/poe2/L/..%2Fx%3Fy');

  commands.trade_search = () => ({ id: 'S9', total: 1, result: [] });
  const query = { query: { status: { option: 'securable' }, type: 'Ruby Ring', filters: { trade_filters: { filters: { price: { option: 'divine' } } } } }, sort: { price: 'asc' } };
  const before = JSON.stringify(query);
  assert.equal(await t2.sellerSearchUrl('Ember League', query, 'Acc#1'), 'https://www.pathofexile.com/trade2/search/poe2/Ember%20League/S9');
  assert.equal(JSON.stringify(query), before, 'the shown search stays as it was');
  assert.deepEqual(calls[0].args.query.query, {
    status: { option: 'any' }, type: 'Ruby Ring',
    filters: { trade_filters: { filters: { price: { option: 'divine' }, account: { input: 'Acc#1' } } } },
  });
  calls.length = 0;
  await t2.sellerSearchUrl('L', { query: { type: 'X' }, sort: { price: 'asc' } }, 'B');
  assert.deepEqual(calls[0].args.query.query.filters, { trade_filters: { filters: { account: { input: 'B' } } } });
});

test('tradeErrorText maps native error texts to messages', () => {
  const long = 'http_400:' + 'x'.repeat(200);
  const cases = [
    ['rate_limited:7', { key: 'rateLimited', values: { s: '7' } }],
    ['network: Could not resolve host', { key: 'tradeNetwork', values: {} }],
    [new Error('network:timeout'), { key: 'tradeNetwork', values: {} }],
    [long, { key: 'tradeError', values: { e: long.slice(0, 120) } }],
    // The parser's own words are not shown.
    ['bad_response:unexpected end', { key: 'tradeBadResponse', values: {} }],
  ];
  for (const [err, want] of cases) assert.deepEqual(t2.tradeErrorText(err), want);
});

test('display helpers escape every inserted text', async () => {
  await t2.loadTradeData();
  assert.equal(t2.currencyHtml(2, 'divine'),
    '<span class="cur" title="2 Divine Orb">2<img src="https://web.poecdn.com/gen/image/divine.png" alt="Divine Orb" data-name="Divine"></span>');
  assert.equal(t2.currencyHtml(5, 'chaos'), '<span class="cur" title="5 Chaos">5 Chaos</span>');
  assert.equal(t2.currencyHtml('<b>1</b>', '"x\'&'), '<span class="cur" title="&lt;b&gt;1&lt;/b&gt; &quot;x&#39;&amp;">&lt;b&gt;1&lt;/b&gt; &quot;x&#39;&amp;</span>');
  assert.equal(t2.priceHtml(undefined), '—');
  assert.equal(t2.priceHtml({ amount: 3, currency: 'exalted' }), t2.currencyHtml(3, 'exalted'));

  const t = (k, v) => (v ? `${k}:${v.n}` : k);
  const ago = (s) => new Date(Date.now() - s * 1000).toISOString();
  const cases = [[0, 'justNow'], [-500, 'justNow'], [59, 'justNow'], [60, 'minAgo:1'], [3599, 'minAgo:59'],
    [3600, 'hourAgo:1'], [86399, 'hourAgo:23'], [86400, 'dayAgo:1'], [86400 * 9 + 5, 'dayAgo:9']];
  for (const [s, want] of cases) assert.equal(t2.relativeTime(ago(s), t), want, `${s} s`);
  assert.equal(t2.relativeTime('not a time', t), '');
});

test('name look-ups over the loaded items', async () => {
  await t2.loadTradeData();
  assert.deepEqual(t2.itemNames(), ['<img src=x onerror=alert(1)>', 'Ember Heart', 'Plate Vest', 'Ring', 'Ruby Ring', 'Stellar Amulet', 'Warpick']);
  assert.equal(t2.findUnique('Ember Heart').type, 'Ruby Ring');
  assert.equal(t2.findUnique('ember heart'), undefined);
  assert.equal(t2.isBaseType('Ruby Ring'), true);
  assert.equal(t2.isBaseType('Ember Heart'), false);
});

test('picture paths are joined as paths on the picture host; full addresses only on an allowed origin', () => {
  const paths = [
    ['/gen/image/divine.png', 'https://web.poecdn.com/gen/image/divine.png'],
    ['/a/../b.png', 'https://web.poecdn.com/b.png'],
    ['/@attacker.example/x.png', 'https://web.poecdn.com/@attacker.example/x.png'],
    ['.attacker.example/x.png', null],
    ['//attacker.example/x.png', null],
    ['/\\attacker.example/x.png', null],
    ['x.png', null],
    ['', null],
    [7, null],
  ];
  for (const [path, want] of paths) assert.equal(t2.imageUrl(path), want, String(path));
  const addresses = [
    ['https://web.poecdn.com/x.png', [], 'https://web.poecdn.com/x.png'],
    ['https://svc.example/uploads/x.png', ['https://svc.example'], 'https://svc.example/uploads/x.png'],
    ['https://svc.example/uploads/x.png', [], null],
    ['http://web.poecdn.com/x.png', [], null],
    ['https://user@web.poecdn.com/x.png', [], null],
    ['https://web.poecdn.com.attacker.example/x.png', [], null],
    ['javascript:alert(1)', [], null],
    ['data:image/png;base64,AAAA', [], null],
    ['/x.png', [], null],
    [null, [], null],
  ];
  for (const [address, more, want] of addresses) assert.equal(t2.pictureUrl(address, more), want, String(address));
});

test('whisper lines: one clean line to the seller shown, or none', () => {
  const cases = [
    ['Ana', '@Ana hi', '@Ana hi'],
    ['Ana', '@Ana hi\n/kick X', '@Ana hi/kick X'],
    ['Ana', '@Ana \u202Ehi\u200E\u2028', '@Ana hi'],
    ['Ana', '@Ana \ud800hi', '@Ana hi'],
    ['Ana', '@Anabel hi', null],
    ['Ana', '@Ana', null],
    ['Ana', '@Ana \n', null],
    ['Ana', 'hi @Ana', null],
    ['An a', '@An a hi', null],
    ['Ana', 5, null],
    [undefined, '@ hi', null],
  ];
  for (const [seller, whisper, want] of cases) assert.equal(t2.whisperTo(seller, whisper), want, JSON.stringify([seller, whisper]));
});
