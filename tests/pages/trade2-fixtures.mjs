// Small trade-data documents shaped like the trade API's data/stats, data/items
// and data/static answers, and copied item texts of every kind.

const group = (id, entries) => ({ id, label: id, entries });

export const statsDoc = {
  result: [
    group('explicit', [
      { id: 'explicit.stat_fire_res', text: '+#% to Fire Resistance', type: 'explicit' },
      { id: 'explicit.stat_cold_res', text: '+#% to Cold Resistance', type: 'explicit' },
      { id: 'explicit.stat_life', text: '+# to maximum Life', type: 'explicit' },
      { id: 'explicit.stat_mana', text: '+# to maximum Mana', type: 'explicit' },
      { id: 'explicit.stat_str', text: '+# to Strength', type: 'explicit' },
      { id: 'explicit.stat_dex', text: '+# to Dexterity', type: 'explicit' },
      { id: 'explicit.stat_int', text: '+# to Intelligence', type: 'explicit' },
      { id: 'explicit.stat_cost', text: '#% increased Sample Cost', type: 'explicit' },
      { id: 'explicit.stat_req', text: '#% reduced Attribute Requirements', type: 'explicit' },
      { id: 'explicit.stat_adds_phys', text: 'Adds # to # Physical Damage', type: 'explicit' },
      { id: 'explicit.stat_adds_fire', text: 'Adds # to # Fire Damage', type: 'explicit' },
      { id: 'explicit.stat_phys_pct', text: '#% increased Physical Damage', type: 'explicit' },
      { id: 'explicit.stat_ias', text: '#% increased Attack Speed', type: 'explicit' },
      { id: 'explicit.stat_armour_pct', text: '#% increased Armour', type: 'explicit' },
      { id: 'explicit.stat_ms', text: '#% increased Movement Speed', type: 'explicit' },
      { id: 'explicit.stat_rarity', text: '#% increased Rarity of Items found', type: 'explicit' },
      { id: 'explicit.stat_skill', text: '+# to Sample Skill Level', type: 'explicit' },
      // Two entries with one text: the first one wins.
      { id: 'explicit.stat_spirit_a', text: '+# to Spirit', type: 'explicit' },
      { id: 'explicit.stat_spirit_b', text: '+# to Spirit', type: 'explicit' },
    ]),
    group('implicit', [
      { id: 'implicit.stat_fire_res', text: '+#% to Fire Resistance', type: 'implicit' },
      { id: 'implicit.stat_str', text: '+# to Strength', type: 'implicit' },
    ]),
    group('rune', [{ id: 'rune.stat_fire_res', text: '+#% to Fire Resistance', type: 'rune' }]),
  ],
};

export const itemsDoc = {
  result: [
    group('accessory', [
      { type: 'Ring' },
      { type: 'Ruby Ring' },
      { type: 'Stellar Amulet' },
      { name: 'Ember Heart', type: 'Ruby Ring', flags: { unique: true } },
      // A hostile unique name stays data: it must never become markup.
      { name: '<img src=x onerror=alert(1)>', type: 'Stellar Amulet', flags: { unique: true } },
    ]),
    group('weapon', [{ type: 'Warpick' }]),
    group('armour', [{ type: 'Plate Vest' }]),
  ],
};

export const staticDoc = {
  result: [
    group('Currency', [
      { id: 'exalted', text: 'Exalted Orb', image: '/gen/image/exalted.png' },
      { id: 'divine', text: 'Divine Orb', image: '/gen/image/divine.png' },
      { id: 'chaos', text: 'Chaos Orb' },
    ]),
  ],
};

export const leaguesDoc = {
  result: [{ id: 'Standard' }, { id: 'Hardcore' }, { id: 'Ember League' }, { id: 'HC Ember League' }],
};

const sep = '--------';
const join = (...lines) => lines.join('\n');

export const texts = {
  rare: join(
    'Item Class: Amulets', 'Rarity: Rare', 'Ember Beads', 'Stellar Amulet', sep,
    'Requires: Level 45', sep,
    'Item Level: 74', sep,
    '+12 to Strength (implicit)', sep,
    '+30% to Fire Resistance', '+25 to maximum Life', '15% reduced Sample Cost', 'Grants 3 Mana per Enemy Hit',
  ),
  magic: join(
    'Item Class: Rings', 'Rarity: Magic', 'Glowing Ruby Ring of the Whale', sep,
    'Requires: Level 20', sep,
    'Item Level: 40', sep,
    '+20% to Fire Resistance (implicit)', sep,
    '+35 to maximum Mana',
  ),
  unique: join(
    'Item Class: Rings', 'Rarity: Unique', 'Ember Heart', 'Ruby Ring', sep,
    'Requires: Level 30', sep,
    'Item Level: 60', sep,
    '+25% to Fire Resistance (implicit)', sep,
    '+40 to maximum Life', '+10 to Strength', '12% increased Movement Speed', sep,
    'A heart that burns long after the fire.',
  ),
  unidentified: join(
    'Item Class: Rings', 'Rarity: Unique', 'Ruby Ring', sep,
    'Item Level: 60', sep,
    '+25% to Fire Resistance (implicit)', sep,
    'Unidentified',
  ),
  currency: join(
    'Item Class: Stackable Currency', 'Rarity: Currency', 'Exalted Orb', sep,
    'Stack Size: 3/20', sep,
    'Augments a rare item with a new random modifier', sep,
    'Right click this item then left click a rare item to apply it. Rare items can have up to 6 random modifiers.',
    'Shift click to unstack.',
  ),
  gem: join(
    'Item Class: Skill Gems', 'Rarity: Gem', 'Sample Strike', sep,
    'Attack, Melee, Strike', 'Level: 5', sep,
    'Requires: Level 12', sep,
    'Strikes an enemy with a heavy blow.',
  ),
  weapon: join(
    'Item Class: One Hand Maces', 'Rarity: Rare', 'Doom Knell', 'Warpick', sep,
    'Quality: +20% (augmented)', 'Physical Damage: 10-20 (augmented)', 'Fire Damage: 5-15 (augmented)',
    'Critical Hit Chance: 5.00%', 'Attacks per Second: 1.50', sep,
    'Requires: Level 33, 52 Str', sep,
    'Item Level: 50', sep,
    'Adds 5 to 15 Fire Damage', '25% increased Physical Damage',
  ),
  armour: join(
    'Item Class: Body Armours', 'Rarity: Rare', 'Grim Shell', 'Plate Vest', sep,
    'Armour: 250 (augmented)', 'Evasion Rating: 120', 'Energy Shield: 40', sep,
    'Requires: Level 40', sep,
    'Sockets: S S', sep,
    'Item Level: 70', sep,
    '+15(10-20)% to Fire Resistance (rune)', sep,
    '40% increased Armour', '+55 to maximum Life',
  ),
  corrupted: join(
    'Item Class: Amulets', 'Rarity: Rare', 'Storm Beads', 'Stellar Amulet', sep,
    'Quality: +10%', sep,
    'Item Level: 80', sep,
    '+30% to Cold Resistance', sep,
    'Corrupted',
  ),
  advanced: join(
    'Item Class: Rings', 'Rarity: Rare', 'Sorrow Loop', 'Ruby Ring', sep,
    'Requires: Level 52', sep,
    'Item Level: 75', sep,
    '{ Implicit Modifier — Elemental, Fire, Resistance }',
    '+25(20-30)% to Fire Resistance (implicit)', sep,
    '{ Prefix Modifier "Hale" (Tier: 2) — Life }',
    '+80(70-84) to maximum Life',
    '{ Suffix Modifier "of the Ranger" (Tier: 1) — Attribute }',
    '+30(28-32) to Dexterity',
    '{ Suffix Modifier "of Tzteosh" (Tier: 3) — Elemental, Fire, Resistance }',
    '+30(25-35)% to [Resistances|Fire Resistance]',
    '{ Prefix Modifier "Flaring" (Tier: 4) — Damage, Physical, Attack }',
    'Adds 10(8-12) to 20(18-22) Physical Damage',
    '{ Suffix Modifier "of Frost" (Tier: 1) }',
    'Cannot be Frozen',
  ),
};

// Answers trade_data the way the native command does.
export function tradeData(kind) {
  const docs = { stats: statsDoc, items: itemsDoc, static: staticDoc, leagues: leaguesDoc };
  if (!(kind in docs)) throw 'bad_kind';
  return docs[kind];
}
