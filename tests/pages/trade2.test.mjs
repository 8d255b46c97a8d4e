// Item text parser, stat matching and query builder against small trade-data
// documents. Tests in this file run in order: the first ones see no loaded data.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { texts, tradeData } from './trade2-fixtures.mjs';

const calls = [];
let handler = (name, args) => (name === 'trade_data' ? tradeData(args.kind) : undefined);
globalThis.__morviBridge = {
  invoke: async (name, args) => {
    calls.push({ name, args });
    return handler(name, args);
  },
};

// The trade modules, one job each, reached here as one.
const t2 = Object.assign({}, ...await Promise.all(['stat-text', 'data', 'item-text', 'query', 'display']
  .map((m) => import(`../../frontend/assets/trade/${m}.js`))));
const { parseItemText, matchStat, loadTradeData, buildQuery, applyMode } = t2;

const defaults = { mode: 'm90', sale: 'securable', currency: '', listed: '' };
const modSummary = (m) => [m.text, m.kind, m.value, m.statId ?? null, m.enabled, m.tier ?? null];

test('pure text helpers', () => {
  const cases = [
    ['stripMarkup', '+30% to [Resistances|Fire Resistance]', '+30% to Fire Resistance'],
    ['stripMarkup', 'Gain [Spirit] and [A|b] [c]', 'Gain Spirit and b c'],
    ['normalizeStatText', '+30% to Fire Resistance', '#% to fire resistance'],
    ['normalizeStatText', '+#% to Fire Resistance', '#% to fire resistance'],
    ['normalizeStatText', '  Adds 10(8-12)   to 20.5 [Physical] Damage ', 'adds # to # physical damage'],
    ['normalizeStatText', '-10(-15--5)% to Chaos Resistance', '#% to chaos resistance'],
    ['rollPercent', '+30(25-35)% to Fire Resistance', 0.5],
    ['rollPercent', 'Adds 10(8-12) to 22(18-22) Physical Damage', 0.75],
    ['rollPercent', '+5(5-5) to Strength', 1],
    ['rollPercent', '+40(25-35) to Strength', 1],
    ['rollPercent', '-10(-15--5)% to Chaos Resistance', 0.5],
    ['rollPercent', '+30% to Fire Resistance', undefined],
  ];
  for (const [fn, input, want] of cases) assert.equal(t2[fn](input), want, `${fn}(${input})`);
});

test('without loaded data the parser still reads the item, with no stat ids', () => {
  assert.equal(matchStat('+30% to Fire Resistance', 'explicit'), undefined);
  const magic = parseItemText(texts.magic);
  assert.equal(magic.baseType, 'Glowing Ruby Ring of the Whale');
  assert.ok(magic.mods.every((m) => m.statId === undefined && !m.enabled));
  const rare = parseItemText(texts.rare);
  assert.equal(rare.name, 'Ember Beads');
  assert.equal(rare.baseType, 'Stellar Amulet');
});

test('loadTradeData: a failure reaches the caller and the next call loads again', async () => {
  let fail = true;
  handler = (name, args) => {
    if (args.kind === 'stats' && fail) throw 'network: timed out';
    if (args.kind === 'static') throw 'http_503:error'; // counts as an empty document
    return tradeData(args.kind);
  };
  await assert.rejects(loadTradeData(), (e) => e === 'network: timed out');
  assert.equal(matchStat('+30% to Fire Resistance', 'explicit'), undefined, 'failed load fills nothing');

  fail = false;
  calls.length = 0;
  await Promise.all([loadTradeData(), loadTradeData()]);
  await loadTradeData();
  assert.equal(calls.length, 3, 'one load of three kinds shared by every caller');
  assert.deepEqual(calls.map((c) => c.args.kind).sort(), ['items', 'static', 'stats']);
  assert.equal(t2.priceHtml({ amount: 2, currency: 'exalted' }), '<span class="cur" title="2 Exalted">2 Exalted</span>');
});

test('matchStat: kinds tried, reduced read as negative increased, mean value', () => {
  handler = (name, args) => tradeData(args.kind);
  const cases = [
    ['+30% to Fire Resistance', 'explicit', { statId: 'explicit.stat_fire_res', value: 30 }],
    ['+30% to Fire Resistance', 'implicit', { statId: 'implicit.stat_fire_res', value: 30 }],
    ['+2 to Sample Skill Level', 'implicit', { statId: 'explicit.stat_skill', value: 2 }],
    ['15% reduced Sample Cost', 'explicit', { statId: 'explicit.stat_cost', value: -15 }],
    ['15% REDUCED Sample Cost', 'implicit', { statId: 'explicit.stat_cost', value: -15 }],
    ['20% reduced Attribute Requirements', 'explicit', { statId: 'explicit.stat_req', value: 20 }],
    ['Adds 10 to 20 Physical Damage', 'explicit', { statId: 'explicit.stat_adds_phys', value: 15 }],
    ['Adds 10(8-12) to 20(18-22) Physical Damage', 'explicit', { statId: 'explicit.stat_adds_phys', value: 15 }],
    ['+20 to Spirit', 'explicit', { statId: 'explicit.stat_spirit_a', value: 20 }],
    ['+20 to Spirit', 'rune', { statId: 'explicit.stat_spirit_a', value: 20 }],
    ['+20 to Unknown Thing', 'explicit', undefined],
  ];
  for (const [text, kind, want] of cases) assert.deepEqual(matchStat(text, kind), want, `${text} / ${kind}`);
});

// Each kind of item through the parser and the query builder with the default
// options (m90, instant buyout, any currency, any age).
const itemCases = [
  {
    name: 'rare amulet with an implicit, a reduced mod and an unmatched mod',
    text: texts.rare,
    item: { itemClass: 'Amulets', rarity: 'Rare', name: 'Ember Beads', baseType: 'Stellar Amulet', ilvl: 74, reqLevel: 45 },
    mods: [
      ['+12 to Strength', 'implicit', 12, 'implicit.stat_str', true, null],
      ['+30% to Fire Resistance', 'explicit', 30, 'explicit.stat_fire_res', true, null],
      ['+25 to maximum Life', 'explicit', 25, 'explicit.stat_life', true, null],
      ['15% reduced Sample Cost', 'explicit', -15, 'explicit.stat_cost', true, null],
      ['Grants 3 Mana per Enemy Hit', 'explicit', undefined, null, false, null],
    ],
    props: [['ilvl', 74, false], ['lvl', 45, false]],
    query: {
      status: { option: 'securable' },
      type: 'Stellar Amulet',
      stats: [{ type: 'and', filters: [
        { id: 'implicit.stat_str', value: { min: 11 }, disabled: false },
        { id: 'explicit.stat_fire_res', value: { min: 27 }, disabled: false },
        { id: 'explicit.stat_life', value: { min: 23 }, disabled: false },
        { id: 'explicit.stat_cost', value: { max: -13 }, disabled: false },
      ] }],
      filters: { type_filters: { filters: { rarity: { option: 'nonunique' } } } },
    },
  },
  {
    name: 'magic ring: the longest known base type inside the line wins',
    text: texts.magic,
    item: { rarity: 'Magic', name: undefined, baseType: 'Ruby Ring', ilvl: 40, reqLevel: 20 },
    mods: [
      ['+20% to Fire Resistance', 'implicit', 20, 'implicit.stat_fire_res', true, null],
      ['+35 to maximum Mana', 'explicit', 35, 'explicit.stat_mana', true, null],
    ],
    query: {
      status: { option: 'securable' },
      type: 'Ruby Ring',
      stats: [{ type: 'and', filters: [
        { id: 'implicit.stat_fire_res', value: { min: 18 }, disabled: false },
        { id: 'explicit.stat_mana', value: { min: 32 }, disabled: false },
      ] }],
      filters: { type_filters: { filters: { rarity: { option: 'magic' } } } },
    },
  },
  {
    name: 'unique: nothing enabled, searched by name and type; flavour text ignored',
    text: texts.unique,
    item: { rarity: 'Unique', name: 'Ember Heart', baseType: 'Ruby Ring' },
    mods: [
      ['+25% to Fire Resistance', 'implicit', 25, 'implicit.stat_fire_res', false, null],
      ['+40 to maximum Life', 'explicit', 40, 'explicit.stat_life', false, null],
      ['+10 to Strength', 'explicit', 10, 'explicit.stat_str', false, null],
      ['12% increased Movement Speed', 'explicit', 12, 'explicit.stat_ms', false, null],
    ],
    query: { status: { option: 'securable' }, name: 'Ember Heart', type: 'Ruby Ring' },
  },
  {
    name: 'unidentified unique: type only',
    text: texts.unidentified,
    item: { rarity: 'Unique', name: undefined, baseType: 'Ruby Ring', unidentified: true, ilvl: 60 },
    query: { status: { option: 'securable' }, type: 'Ruby Ring' },
  },
  {
    name: 'currency: stack size and usage lines are not mods',
    text: texts.currency,
    item: { rarity: 'Currency', baseType: 'Exalted Orb', name: undefined },
    mods: [],
    props: [],
    query: { status: { option: 'securable' }, type: 'Exalted Orb' },
  },
  {
    name: 'gem: type only, required level kept',
    text: texts.gem,
    item: { rarity: 'Gem', baseType: 'Sample Strike', reqLevel: 12 },
    mods: [],
    props: [['lvl', 12, false]],
    query: { status: { option: 'securable' }, type: 'Sample Strike' },
  },
  {
    name: 'weapon: damage lines give dps, pdps and edps',
    text: texts.weapon,
    item: { name: 'Doom Knell', baseType: 'Warpick', ilvl: 50, reqLevel: 33 },
    props: [['quality', 20, false], ['dps', 37.5, false], ['pdps', 22.5, false], ['edps', 15, false],
      ['crit', 5, false], ['aps', 1.5, false], ['ilvl', 50, false], ['lvl', 33, false]],
    mods: [
      ['Adds 5 to 15 Fire Damage', 'explicit', 10, 'explicit.stat_adds_fire', true, null],
      ['25% increased Physical Damage', 'explicit', 25, 'explicit.stat_phys_pct', true, null],
    ],
  },
  {
    name: 'armour: defences, sockets and a rune mod',
    text: texts.armour,
    props: [['ar', 250, false], ['ev', 120, false], ['es', 40, false], ['rune_sockets', 2, false],
      ['ilvl', 70, false], ['lvl', 40, false]],
    mods: [
      ['+15% to Fire Resistance', 'rune', 15, 'rune.stat_fire_res', true, null],
      ['40% increased Armour', 'explicit', 40, 'explicit.stat_armour_pct', true, null],
      ['+55 to maximum Life', 'explicit', 55, 'explicit.stat_life', true, null],
    ],
  },
  {
    name: 'corrupted amulet',
    text: texts.corrupted,
    item: { corrupted: true },
    props: [['quality', 10, false], ['ilvl', 80, false]],
    mods: [['+30% to Cold Resistance', 'explicit', 30, 'explicit.stat_cold_res', true, null]],
    query: {
      status: { option: 'securable' },
      type: 'Stellar Amulet',
      stats: [{ type: 'and', filters: [{ id: 'explicit.stat_cold_res', value: { min: 27 }, disabled: false }] }],
      filters: {
        type_filters: { filters: { rarity: { option: 'nonunique' } } },
        misc_filters: { filters: { corrupted: { option: 'true' } } },
      },
    },
  },
  {
    name: 'advanced copy: tiers, ranges, markup and a mod line without digits after its header',
    text: texts.advanced,
    mods: [
      ['+25% to Fire Resistance', 'implicit', 25, 'implicit.stat_fire_res', true, 'I'],
      ['+80 to maximum Life', 'explicit', 80, 'explicit.stat_life', true, 'P2'],
      ['+30 to Dexterity', 'explicit', 30, 'explicit.stat_dex', true, 'S1'],
      ['+30% to Fire Resistance', 'explicit', 30, 'explicit.stat_fire_res', true, 'S3'],
      ['Adds 10 to 20 Physical Damage', 'explicit', 15, 'explicit.stat_adds_phys', true, 'P4'],
      ['Cannot be Frozen', 'explicit', undefined, null, false, 'S1'],
    ],
    rolls: [0.5, 10 / 14, 0.5, 0.5, 0.5, undefined],
  },
];

test('item texts of every kind through parser and query builder', () => {
  for (const c of itemCases) {
    const item = parseItemText(c.text);
    assert.ok(item, c.name);
    for (const [k, v] of Object.entries(c.item || {})) assert.deepEqual(item[k], v, `${c.name}: ${k}`);
    if (c.mods) assert.deepEqual(item.mods.map(modSummary), c.mods, `${c.name}: mods`);
    if (c.props) assert.deepEqual(item.props.map((p) => [p.key, p.value, p.enabled]), c.props, `${c.name}: props`);
    if (c.rolls) assert.deepEqual(item.mods.map((m) => m.roll), c.rolls, `${c.name}: rolls`);
    if (c.query) assert.deepEqual(buildQuery(item, defaults), { query: c.query, sort: { price: 'asc' } }, `${c.name}: query`);
  }
});

test('header, section and line rules', () => {
  const header = (...lines) => parseItemText(lines.join('\n'));
  assert.equal(parseItemText('just some chat text\n--------\n+30% to Fire Resistance'), undefined);
  assert.equal(parseItemText(''), undefined);

  const normal = header('Item Class: Amulets', 'Rarity: Normal', 'Superior Stellar Amulet', '--------', 'Item Level: 12');
  assert.equal(normal.baseType, 'Stellar Amulet');
  assert.equal(normal.name, undefined);
  assert.deepEqual(normal.props.map((p) => [p.key, p.enabled]), [['ilvl', true]], 'a plain Normal item searches by item level');

  const bare = header('Rarity: Rare');
  assert.equal(bare.baseType, '');
  assert.equal(bare.itemClass, '');

  // Carriage returns vanish; dashes followed by spaces are not a separator.
  const crlf = parseItemText('Item Class: Rings\r\nRarity: Rare\r\nA\r\nRuby Ring\r\n--------  \r\n+30% to Fire Resistance\r\n');
  assert.equal(crlf.baseType, 'Ruby Ring');
  assert.equal(crlf.name, 'A');
  assert.deepEqual(crlf.mods, [], 'the mod line stayed in the header section');

  const lines = parseItemText([
    'Item Class: Rings', 'Rarity: Rare', 'X', 'Ruby Ring', '--------',
    'Rune Sockets: 2', 'Block chance: 25', 'Spirit: 30', 'Quality (Attack Modifiers): +7% (augmented)',
    'Requires Level 60', 'Critical Strike Chance: 6.5%', '--------',
    '+10% to Fire Resistance (Crafted)', '+1 to Strength (FRACTURED)', 'Adds 1 to 2 Fire Damage (enchant)',
    '(Reminder text 5 seconds)', 'Modifiable 3 times', 'Limited to: 1', 'Sample Line 5:', 'x'.repeat(159) + '1', 'y'.repeat(158) + '2',
    'Lorem without digits',
  ].join('\n'));
  assert.deepEqual(lines.props.map((p) => [p.key, p.value]),
    [['quality', 7], ['crit', 6.5], ['block', 25], ['spirit', 30], ['rune_sockets', 2], ['lvl', 60]]);
  assert.deepEqual(lines.mods.map((m) => [m.text, m.kind]), [
    ['+10% to Fire Resistance', 'crafted'], ['+1 to Strength', 'fractured'], ['Adds 1 to 2 Fire Damage', 'enchant'],
    ['y'.repeat(158) + '2', 'explicit'],
  ]);
  // Mod kinds and tiers reset at each section end.
  const reset = parseItemText([
    'Rarity: Rare', 'Ruby Ring', '--------', '{ Prefix Modifier "Hale" (Tier: 2) }', '+5 to maximum Life',
    '--------', '+6 to maximum Life', 'No digits here',
  ].join('\n'));
  assert.deepEqual(reset.mods.map((m) => [m.text, m.tier ?? null]), [['+5 to maximum Life', 'P2'], ['+6 to maximum Life', null]]);
  const desecrated = parseItemText(['Rarity: Rare', 'Ruby Ring', '--------', '{ Desecrated Prefix Modifier }', '+5 to maximum Life',
    '{ Rune Modifier }', '+10% to Fire Resistance'].join('\n'));
  assert.deepEqual(desecrated.mods.map((m) => [m.kind, m.tier ?? null, m.statId ?? null]),
    [['desecrated', null, 'explicit.stat_life'], ['rune', null, 'rune.stat_fire_res']]);
});

test('only the first six matched mods of a non-unique are enabled', () => {
  const mods = ['+10 to Strength', '+10 to Dexterity', 'Unknown 5 mod', '+10 to Intelligence', '+20 to maximum Life',
    '+20 to maximum Mana', '+10% to Fire Resistance', '+10% to Cold Resistance', '10% increased Attack Speed'];
  const item = parseItemText(['Item Class: Rings', 'Rarity: Rare', 'X', 'Ruby Ring', '--------', ...mods].join('\n'));
  assert.deepEqual(item.mods.map((m) => m.enabled), [true, true, false, true, true, true, true, false, false]);
});

test('applyMode bounds per mode', () => {
  const item = {
    mods: [{ value: 30 }, { value: 25 }, { value: 7.5 }, { value: -25 }, { value: -7.5 }, { value: undefined, min: 3, max: 4 }],
    props: [{ key: 'dps', value: 37.5 }, { key: 'aps', value: 1.25 }, { key: 'quality', value: 20 }, { key: 'ilvl', value: 75, max: 99 }],
  };
  const want = {
    exact: [[30, undefined], [25, undefined], [7.5, undefined], [undefined, -25], [undefined, -7.5], [undefined, undefined]],
    m90: [[27, undefined], [23, undefined], [6.7, undefined], [undefined, -22], [undefined, -6.7], [undefined, undefined]],
    m70: [[21, undefined], [18, undefined], [5.2, undefined], [undefined, -17], [undefined, -5.2], [undefined, undefined]],
    bogus: [[27, undefined], [23, undefined], [6.7, undefined], [undefined, -22], [undefined, -6.7], [undefined, undefined]],
  };
  const props = { exact: [37.5, 1.25, 20, 75], m90: [33.75, 1.12, 20, 75], m70: [26.25, 0.87, 20, 75], bogus: [33.75, 1.12, 20, 75] };
  for (const mode of Object.keys(want)) {
    applyMode(item, mode);
    assert.deepEqual(item.mods.map((m) => [m.min, m.max]), want[mode], mode);
    assert.deepEqual(item.props.map((p) => p.min), props[mode], mode);
    assert.ok(item.props.every((p) => p.max === undefined));
  }
});

test('buildQuery: options, property groups and bounds', () => {
  const item = parseItemText(texts.weapon);
  for (const p of item.props) p.enabled = ['quality', 'dps', 'ilvl', 'lvl'].includes(p.key);
  item.mods[0].enabled = false;
  item.mods[1].min = undefined;
  item.mods[1].max = 40;
  const q = buildQuery(item, { mode: 'm90', sale: 'online', currency: 'divine', listed: '3days' }).query;
  assert.deepEqual(q.status, { option: 'online' });
  assert.deepEqual(q.stats, [{ type: 'and', filters: [{ id: 'explicit.stat_phys_pct', value: { max: 40 }, disabled: false }] }]);
  assert.deepEqual(q.filters, {
    trade_filters: { filters: { price: { option: 'divine' }, indexed: { option: '3days' } } },
    type_filters: { filters: { rarity: { option: 'nonunique' }, quality: { min: 20 }, ilvl: { min: 50 } } },
    equipment_filters: { filters: { dps: { min: 33.75 } } },
    req_filters: { filters: { lvl: { min: 33 } } },
  });
  // No bounds at all still filters by the stat's presence.
  item.mods[1].max = null;
  assert.deepEqual(buildQuery(item, defaults).query.stats[0].filters[0].value, {});
  const card = { rarity: 'Divination Card', baseType: 'The Sample', mods: [], props: [], corrupted: false };
  assert.deepEqual(buildQuery(card, defaults).query, { status: { option: 'securable' }, type: 'The Sample' });
});
