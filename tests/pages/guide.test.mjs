import { test } from 'node:test';
import assert from 'node:assert/strict';
import { guideActs, endgameHubs, findGuideZone, zoneKey, mainZones } from '../../frontend/assets/guide.js';

// Every zone in walking order: code ('' for none), name, level ('' for none), marks.
const ZONES = `
1|G1_1|The Riverbank|1|
1|G1_town|Clearfell Encampment||town
1|G1_2|Clearfell|2|
1|G1_3|Mud Burrow|3|
1|G1_4|The Grelwood|4|
1|G1_5|The Red Vale|5|
1|G1_6|The Grim Tangle|6|
1|G1_7|Cemetery of the Eternals|7|
1|G1_8|Mausoleum of the Praetor|8|
1|G1_9|Tomb of the Consort|9|
1|G1_11|Hunting Grounds|10|
1|G1_12|Freythorn|11|
1|G1_13_1|Ogham Farmlands|12|
1|G1_13_2|Ogham Village|13|
1|G1_14|The Manor Ramparts|14|
1|G1_15|Ogham Manor|15|
1|Conquerors_Prison|Ogham Prison|15|side
1|Conquerors_ForestCamp|Forest Outpost||side
1|Conquerors_Village_Offense|Corrupted Hamlet||side
1|Conquerors_Village_Defence|Threatened Village||side
2|G2_1|Vastiri Outskirts|16|
2|G2_town|The Ardura Caravan||town
2|G2_10_1|Mawdun Quarry|17|
2|G2_10_2|Mawdun Mine|18|
2|G2_2|Traitor's Passage|19|
2|G2_3|The Halani Gates|20|alt G2_3a
2|G2_13|Trial of the Sekhemas|22|alt Sanctum_1_Foyer_1
2|G2_5_1|Mastodon Badlands|24|
2|G2_5_2|The Bone Pits|25|
2|Abyss_Intro|Lightless Passage|22|side alt Abyss_Hub
2|G2_4_1|Keth|21|
2|G2_4_2|The Lost City|22|
2|G2_4_3|Buried Shrines|23|
2||The Heart of Keth||
2|G2_6|Valley of the Titans|21|
2|G2_7|The Titan Grotto|27|
2|G2_8|Deshar|28|
2|G2_9_1|Path of Mourning|29|
2|G2_9_2|The Spires of Deshar|30|
2|G2_12|The Dreadnought|31|
3|G3_1|Sandswept Marsh|33|
3|G3_town|Ziggurat Encampment||town
3|G3_3|Jungle Ruins|34|
3|G3_4|The Venom Crypts|35|
3|G3_2_1|Infested Barrens|35|
3|G3_5|Chimeral Wetlands|36|
3||Temple of Chaos|38|side
3|G3_6_1|Jiquani's Machinarium|37|
3|G3_6_2|Jiquani's Sanctum|38|
3|G3_2_2|The Matlan Waterways|39|
3|G3_7|The Azak Bog|40|
3|G3_8|The Drowned City|40|
3|G3_9|The Molten Vault|41|
3|G3_11|Apex of Filth|41|
3|G3_12|Temple of Kopec|42|
3|G3_14|Utzaal|43|
3|G3_16|Aggorat|44|
3|G3_17|The Black Chambers|45|
4|G4_town|Kingsmarch||town
4|G4_7|Shrike Island|46|
4|G4_2_1|Kedge Bay|47|
4|G4_2_2|Journey's End|48|
4|G4_5_1|Abandoned Prison|48|
4|G4_5_2|Solitary Confinement|49|
4|G4_1_1|Isle of Kin|49|
4|G4_1_2|Volcanic Warrens|50|
4|G4_4_1|Eye of Hinekora|50|
4|G4_4_2|Halls of the Dead|51|
4|G4_4_3|Trial of the Ancestors|51|
4|G4_3_1|Whakapanu Island|51|
4|G4_3_2|Singing Caverns|52|
4|G4_13|Plunder's Point|53|
4|G4_8b|Arastas|52|
4|G4_10|The Excavation|52|
4|G4_11_1b|Ngakanu|53|
4|G4_11_2|Heart of the Tribe|53|
5|G5_1|Oriath Harbour|54|
5|G5_town|The Hideaway||town
5|G5_2|Slums of Theopolis|54|
5|G5_3_1|The Cisterns|55|
5|G5_5|Plaza of Patrons|55|
5|G5_6|The Grand Arena|56|
5|G5_7|Eternal Pantheon|56|
5|G5_8_1|The Hallowed Tombs|56|
5|G5_8_2|Blighted Crypt|58|
5|G5_9|Gardens of Cecilia|57|
5|G5_10|Fallen Estates|57|
5|G5_11|Estate of the High Templar|58|
5|G5_4|Den of Pleasure|59|
5|G5_12|The Undercroft|58|
5|G5_13|Cradle of the Nine|59|
5|G5_14|The Procession Hall|59|
5|G5_15|Noble Terraces|60|
5|G5_16|Square of the Saviour|60|
6|G6_town|All That Remains||town
6|G6_1|Corrupted Expanse|61|
6|G6_2|Asala's Dream|62|
6||Doryani's Dream|61|
6|G6_4|Tavakai's Dream|61|
6||Oriana's Dream|63|
6||Domain of the Beast|64|
6||Nexus of Nightmare|64|
`.trim().split('\n').map((l) => l.split('|'));

const describe = (act, z) => {
  const marks = [z.town ? 'town' : '', z.side ? 'side' : '', z.alt ? `alt ${z.alt.join(' ')}` : ''].filter(Boolean).join(' ');
  return [String(act), z.code ?? '', z.name, z.level === undefined ? '' : String(z.level), marks];
};

test('the guide lists every zone of the six acts in walking order, with codes, levels, towns and side zones', () => {
  const got = guideActs.flatMap((a) => a.zones.map((z) => describe(a.act, z)));
  assert.deepEqual(got, ZONES);
  assert.deepEqual(guideActs.map((a) => a.act), [1, 2, 3, 4, 5, 6]);
  assert.deepEqual(guideActs.map((a) => a.title), [
    ['Act 1 · Ogham', 'Act 1 · Ogham'], ['Act 2 · Vastiri', 'Act 2 · Vastiri'], ['Act 3 · Utzaal', 'Act 3 · Utzaal'],
    ['Act 4 · Kingsmarch', 'Act 4 · Kingsmarch'], ['Act 5 · Oriath', 'Act 5 · Oriath'], ['Act 6 · Rüyalar', 'Act 6 · Dreams'],
  ]);
  assert.deepEqual(guideActs.map((a) => mainZones(a).length), [15, 18, 16, 17, 17, 7]);
  assert.deepEqual(endgameHubs, ['Ziggurat Refuge']);
  // Keys are unique: progress records could not tell two zones apart otherwise.
  const keys = guideActs.flatMap((a) => a.zones.map(zoneKey));
  assert.equal(new Set(keys).size, keys.length);
});

const REWARDS = [
  ['+2 pasif puan', '+2 passive points', 11], ['+30 Spirit', '+30 Spirit', 2], ['Ascendancy', 'Ascendancy', 2],
  ['+%10 Soğuk direnci', '+10% Cold Resistance', 1], ['+20 maksimum can', '+20 maximum Life', 1],
  ['+1 Charm yuvası', '+1 Charm slot', 1], ['+%10 Yıldırım direnci', '+10% Lightning Resistance', 1],
  ['Stun / Ailment eşiği veya Mana yenilenmesi', 'Stun / Ailment threshold or Mana regen', 1],
  ['+%10 Ateş direnci', '+10% Fire Resistance', 1], ['Flask ile can/mana iyileşmesi', 'Flask Life/Mana recovery', 1],
  ['+%10 Yıldırım direnci (?)', '+10% Lightning Resistance (?)', 1], ['+%5 maksimum mana', '+5% maximum Mana', 1],
  ['Dövmeler (stat / direnç)', 'Tattoos (stat / resistance)', 1], ["Kaom's / Rakiata's Lesson", "Kaom's / Rakiata's Lesson", 1],
  ['+%5 maksimum can', '+5% maximum Life', 1], ['+40 Spirit', '+40 Spirit', 1],
];

test('the steps: 119 in three shapes, both languages, and the sixteen rewards with their counts', () => {
  const steps = guideActs.flatMap((a) => a.zones.flatMap((z) => z.steps.map((s) => ({ z, s }))));
  assert.equal(steps.length, 119);
  assert.equal(steps.filter(({ s }) => s.opt).length, 29);
  assert.equal(steps.filter(({ s }) => s.reward).length, 28);
  assert.equal(steps.filter(({ s }) => s.opt && s.reward).length, 22);
  const pairOk = (p) => Array.isArray(p) && p.length === 2 && p.every((t) => typeof t === 'string' && t.trim() !== '');
  for (const { z, s } of steps) {
    assert.ok(pairOk(s.t), z.name);
    assert.deepEqual(Object.keys(s).filter((k) => !['t', 'opt', 'reward'].includes(k)), [], z.name);
    if ('opt' in s) assert.equal(s.opt, true, z.name);
    if ('reward' in s) assert.ok(pairOk(s.reward), z.name);
  }
  for (const a of guideActs) for (const z of a.zones) assert.ok(z.steps.length <= 2, z.name);
  const counts = new Map();
  for (const { s } of steps) if (s.reward) counts.set(s.reward.join('|'), (counts.get(s.reward.join('|')) ?? 0) + 1);
  assert.deepEqual([...counts].sort(), REWARDS.map(([t, e, n]) => [`${t}|${e}`, n]).sort());

  const find = (name) => guideActs.flatMap((a) => a.zones).find((z) => z.name === name).steps;
  assert.deepEqual(find('The Riverbank'), [
    { t: ["The Bloated Miller'ı öldür", 'Kill The Bloated Miller'] },
    { t: ["Clearfell Encampment'a git", 'Go to Clearfell Encampment'] },
  ]);
  assert.deepEqual(find('Clearfell')[0],
    { t: ["Beira of the Rotten Pack'i öldür", 'Kill Beira of the Rotten Pack'], opt: true, reward: ['+%10 Soğuk direnci', '+10% Cold Resistance'] });
  assert.deepEqual(find('Ogham Manor'), [
    { t: ["Candlemass, the Living Rite'ı öldür", 'Kill Candlemass, the Living Rite'], reward: ['+20 maksimum can', '+20 maximum Life'] },
    { t: ["Count Geonor'u öldür → Act 2", 'Kill Count Geonor → Act 2'] },
  ]);
  assert.deepEqual(find('The Heart of Keth'), [{ t: ['Azarian (?)', 'Azarian (?)'] }]);
  assert.deepEqual(find('Nexus of Nightmare'), [{ t: ["The Beast'i öldür → kampanya biter", 'Kill The Beast → campaign complete'] }]);
});

test('the zone look-up: codes, alternative codes, names of zones without a code, and made-up zones of a known act', () => {
  const where = (code, name) => {
    const r = findGuideZone(code, name);
    return r && [r.act.act, r.zone.name, r.index];
  };
  const cases = [
    [['G1_1', null], [1, 'The Riverbank', 0]],
    [['G2_3a', null], [2, 'The Halani Gates', 5]],
    [['Sanctum_1_Foyer_1', null], [2, 'Trial of the Sekhemas', 6]],
    [['Abyss_Hub', null], [2, 'Lightless Passage', 9]],
    [['G2_99', 'The Heart of Keth'], [2, 'The Heart of Keth', 13]],
    [['G2_99', null], [2, 'G2_99', -1]],
    [['G2_99', 'Somewhere'], [2, 'Somewhere', -1]],
    [['G7_1', null], null],
    [['G7_1', 'Nexus of Nightmare'], [6, 'Nexus of Nightmare', 7]],
    [['Hideout_1', null], null],
    [['XG1_1', 'The Riverbank'], null], // a coded zone is found by its code only
    [['Unknown', 'Temple of Chaos'], [3, 'Temple of Chaos', 6]],
    [['G1_1', 'Nexus of Nightmare'], [1, 'The Riverbank', 0]],
    [['g1_1', null], null], // exact case
    [['G_1', null], null],
    [[null, null], null],
    [[null, "Doryani's Dream"], [6, "Doryani's Dream", 3]],
  ];
  for (const [[code, name], want] of cases) assert.deepEqual(where(code, name), want, `${code} ${name}`);
  assert.equal(findGuideZone('G2_99', null).zone.steps.length, 0);
  assert.equal(findGuideZone('G2_99', null).zone.level, undefined);
});
