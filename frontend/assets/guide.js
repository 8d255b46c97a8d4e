// The campaign guide: acts in walking order, and the zone look-up that maps
// the log's zone code (or scene name) to a place in the guide.
//
// Titles and step texts are pairs, Turkish first and English second.

const z = (code, name, level, extra = {}) => ({ code, name, level, steps: [], ...extra });

export const guideActs = [
  {
    act: 1,
    title: ['Perde 1', 'Act 1'],
    zones: [
      z('G1_1', 'The Riverbank', 1),
      z('G1_town', 'Clearfell Encampment', 1, { town: true }),
      z('G1_2', 'Clearfell', 2),
      z('G1_3', 'Mud Burrow', 3, { side: true }),
      z('G1_4', 'The Grelwood', 4),
      z('G1_5', 'The Red Vale', 5),
    ],
  },
  {
    act: 2,
    title: ['Perde 2', 'Act 2'],
    zones: [
      z('G2_1', 'Vastiri Outskirts', 16),
      z('G2_town', 'The Ardura Caravan', 16, { town: true }),
      z('G2_2', 'Traitor\'s Passage', 17),
      z('G2_3', 'The Halani Gates', 18),
    ],
  },
  {
    act: 3,
    title: ['Perde 3', 'Act 3'],
    zones: [
      z('G3_1', 'Sandswept Marsh', 33),
      z('G3_town', 'Ziggurat Encampment', 33, { town: true }),
      z('G3_2_1', 'Infested Barrens', 34),
      z('G3_3', 'The Jungle Ruins', 35),
    ],
  },
  {
    act: 4,
    title: ['Perde 4', 'Act 4'],
    zones: [
      z('G4_town', 'Kingsmarch', 45, { town: true }),
      z('G4_1', 'Isle of Kin', 46),
      z('G4_2', 'Volcanic Warrens', 47),
    ],
  },
  {
    act: 5,
    title: ['Perde 5', 'Act 5'],
    zones: [
      z('G5_town', 'The Refuge', 55, { town: true }),
      z('G5_1', 'The Outer Reaches', 56),
      z('G5_2', 'The Inner Reaches', 57),
    ],
  },
  {
    act: 6,
    title: ['Perde 6', 'Act 6'],
    zones: [
      z('G6_town', 'The Last Camp', 65, { town: true }),
      z('G6_1', 'The Frozen Shore', 66),
      z('G6_2', 'The Pale Heights', 67),
    ],
  },
];

// Answers { act, zone, index } for the first zone that matches, or null.
export function findGuideZone(code, name) {
  for (const act of guideActs) {
    for (let i = 0; i < act.zones.length; i++) {
      const zone = act.zones[i];
      if (code != null && zone.code === code) return { act, zone, index: i };
      if (code != null && Array.isArray(zone.alt) && zone.alt.includes(code)) return { act, zone, index: i };
      if (!zone.code && name != null && zone.name === name) return { act, zone, index: i };
    }
  }
  const m = typeof code === 'string' ? /^G(\d+)_/.exec(code) : null;
  if (m) {
    const act = guideActs.find((a) => a.act === Number(m[1]));
    if (act) return { act, zone: { code, name: name || code, steps: [] }, index: -1 };
  }
  return null;
}
