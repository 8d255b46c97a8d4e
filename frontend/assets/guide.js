// The campaign guide: the six acts with their zones in playing order, the
// game's area codes and levels, and a few steps per zone in Turkish and
// English. No imports: the overlay, the home page and node tests all read it.
//
// Texts are pairs, Turkish first and English second.

// Every step is made by one of these three, so a step is plain, optional
// (with a reward only when both reward texts are given), or rewarded.
const step = (tr, en) => ({ t: [tr, en] });
const optional = (tr, en, rewardTr, rewardEn) =>
  rewardTr && rewardEn ? { t: [tr, en], opt: true, reward: [rewardTr, rewardEn] } : { t: [tr, en], opt: true };
const rewarded = (tr, en, reward) => ({ t: [tr, en], reward: [reward[0], reward[1]] });

// Permanent character rewards.
const PASSIVES = ['+2 pasif puan', '+2 passive points'];
const SPIRIT_30 = ['+30 Spirit', '+30 Spirit'];
const ASCENDANCY = ['Ascendancy', 'Ascendancy'];
const COLD_RES = ['+%10 Soğuk direnci', '+10% Cold Resistance'];
const LIFE_20 = ['+20 maksimum can', '+20 maximum Life'];
const CHARM_SLOT = ['+1 Charm yuvası', '+1 Charm slot'];
const LIGHTNING_RES = ['+%10 Yıldırım direnci', '+10% Lightning Resistance'];
const THRESHOLD_OR_MANA = ['Stun / Ailment eşiği veya Mana yenilenmesi', 'Stun / Ailment threshold or Mana regen'];
const FIRE_RES = ['+%10 Ateş direnci', '+10% Fire Resistance'];
const FLASK_RECOVERY = ['Flask ile can/mana iyileşmesi', 'Flask Life/Mana recovery'];
const LIGHTNING_RES_UNSURE = ['+%10 Yıldırım direnci (?)', '+10% Lightning Resistance (?)'];
const MANA_5 = ['+%5 maksimum mana', '+5% maximum Mana'];
const TATTOOS = ['Dövmeler (stat / direnç)', 'Tattoos (stat / resistance)'];
const LESSON = ["Kaom's / Rakiata's Lesson", "Kaom's / Rakiata's Lesson"];
const LIFE_5 = ['+%5 maksimum can', '+5% maximum Life'];
const SPIRIT_40 = ['+40 Spirit', '+40 Spirit'];


// code (null for a zone found by name), name, level (null for none), marks, steps
function zone(code, name, level, marks, steps) {
  const z = { name, steps };
  if (code) z.code = code;
  if (marks.alt) z.alt = marks.alt;
  if (level != null) z.level = level;
  if (marks.town) z.town = true;
  if (marks.side) z.side = true;
  return z;
}
const TOWN = { town: true };
const SIDE = { side: true };
const NONE = {};

const act1 = [
  zone('G1_1', 'The Riverbank', 1, NONE, [
    step("The Bloated Miller'ı öldür", 'Kill The Bloated Miller'),
    step("Clearfell Encampment'a git", 'Go to Clearfell Encampment'),
  ]),
  zone('G1_town', 'Clearfell Encampment', null, TOWN, [
    step('Renly ve Una ile konuş', 'Talk to Renly and Una'),
  ]),
  zone('G1_2', 'Clearfell', 2, NONE, [
    optional("Beira of the Rotten Pack'i öldür", 'Kill Beira of the Rotten Pack', ...COLD_RES),
    step("Mud Burrow'un girişini bul", 'Find the entrance to Mud Burrow'),
  ]),
  zone('G1_3', 'Mud Burrow', 3, NONE, [
    step("The Devourer'ı öldür → The Grelwood", 'Kill The Devourer → The Grelwood'),
  ]),
  zone('G1_4', 'The Grelwood', 4, NONE, [
    step("Tree of Souls'u bul, Una'yı çağır", 'Find the Tree of Souls and call Una'),
    optional("The Brambleghast'ı öldür", 'Kill The Brambleghast'),
  ]),
  zone('G1_5', 'The Red Vale', 5, NONE, [
    step("Üç Rust Obelisk'i etkinleştir", 'Activate the three Rust Obelisks'),
    step("The Rust King'i öldür → The Grim Tangle", 'Kill The Rust King → The Grim Tangle'),
  ]),
  zone('G1_6', 'The Grim Tangle', 6, NONE, [
    optional("The Rotten Druid'i öldür", 'Kill The Rotten Druid', ...CHARM_SLOT),
    step("Cemetery of the Eternals'a geç", 'Go on to the Cemetery of the Eternals'),
  ]),
  zone('G1_7', 'Cemetery of the Eternals', 7, NONE, [
    optional("Lachlann of Endless Lament'i öldür", 'Kill Lachlann of Endless Lament', ...PASSIVES),
    step("Mausoleum ve Tomb kapılarını bul", 'Find the doors of the Mausoleum and the Tomb'),
  ]),
  zone('G1_8', 'Mausoleum of the Praetor', 8, NONE, [
    step("Draven, the Eternal Praetor'u öldür", 'Kill Draven, the Eternal Praetor'),
  ]),
  zone('G1_9', 'Tomb of the Consort', 9, NONE, [
    step("Asinia, the Praetor's Consort'u öldür → Hunting Grounds", "Kill Asinia, the Praetor's Consort → Hunting Grounds"),
  ]),
  zone('G1_11', 'Hunting Grounds', 10, NONE, [
    optional("The Crowbell'i öldür", 'Kill The Crowbell', ...PASSIVES),
    step("Freythorn'a ve Ogham Farmlands'e yolu aç", 'Open the way to Freythorn and the Ogham Farmlands'),
  ]),
  zone('G1_12', 'Freythorn', 11, NONE, [
    optional("Dört ritüeli tamamla, The King in the Mists'i öldür", 'Complete the four rituals and kill The King in the Mists', ...SPIRIT_30),
  ]),
  zone('G1_13_1', 'Ogham Farmlands', 12, NONE, [
    optional("Una's Lute'u bul, Una'ya götür", "Find Una's Lute and bring it to Una", ...PASSIVES),
    step("Ogham Village'a geç", 'Go on to Ogham Village'),
  ]),
  zone('G1_13_2', 'Ogham Village', 13, NONE, [
    step("The Executioner'ı öldür, Smithing Tools'u al", 'Kill The Executioner and take the Smithing Tools'),
    step("Renly'ye dön → The Manor Ramparts", 'Return to Renly → The Manor Ramparts'),
  ]),
  zone('G1_14', 'The Manor Ramparts', 14, NONE, [
    step("Ogham Manor'un kapısına ilerle", 'Push on to the gate of Ogham Manor'),
  ]),
  zone('G1_15', 'Ogham Manor', 15, NONE, [
    rewarded("Candlemass, the Living Rite'ı öldür", 'Kill Candlemass, the Living Rite', LIFE_20),
    step("Count Geonor'u öldür → Act 2", 'Kill Count Geonor → Act 2'),
  ]),
  zone('Conquerors_Prison', 'Ogham Prison', 15, SIDE, [
    optional("Hapishanenin bekçisini öldür (?)", "Kill the prison's warden (?)"),
  ]),
  zone('Conquerors_ForestCamp', 'Forest Outpost', null, SIDE, []),
  zone('Conquerors_Village_Offense', 'Corrupted Hamlet', null, SIDE, []),
  zone('Conquerors_Village_Defence', 'Threatened Village', null, SIDE, []),
];

const act2 = [
  zone('G2_1', 'Vastiri Outskirts', 16, NONE, [
    step("Rathbreaker'ı öldür", 'Kill Rathbreaker'),
    step("The Ardura Caravan'a katıl", 'Join The Ardura Caravan'),
  ]),
  zone('G2_town', 'The Ardura Caravan', null, TOWN, [
    step('Zarka ve Risu ile konuş, haritadan yol seç', 'Talk to Zarka and Risu, then pick a route on the map'),
  ]),
  zone('G2_10_1', 'Mawdun Quarry', 17, NONE, [
    step("Mawdun Mine'a in", 'Go down into Mawdun Mine'),
  ]),
  zone('G2_10_2', 'Mawdun Mine', 18, NONE, [
    step("Rudja, the Dread Engineer'ı öldür", 'Kill Rudja, the Dread Engineer'),
  ]),
  zone('G2_2', "Traitor's Passage", 19, NONE, [
    step("Balbala, the Traitor'ı öldür → Djinn Barya", 'Kill Balbala, the Traitor → Djinn Barya'),
  ]),
  zone('G2_3', 'The Halani Gates', 20, { alt: ['G2_3a'] }, [
    step('Jamanra, the Risen King ile savaş', 'Fight Jamanra, the Risen King'),
    step('Kapı kapanınca kervana dön', 'Return to the caravan when the gate shuts'),
  ]),
  zone('G2_13', 'Trial of the Sekhemas', 22, { alt: ['Sanctum_1_Foyer_1'] }, [
    rewarded("Trial of the Sekhemas'ı tamamla", 'Complete the Trial of the Sekhemas', ASCENDANCY),
  ]),
  zone('G2_5_1', 'Mastodon Badlands', 24, NONE, [
    step("The Bone Pits'in girişini bul", 'Find the entrance to The Bone Pits'),
  ]),
  zone('G2_5_2', 'The Bone Pits', 25, NONE, [
    step("Iktab, the Deathlord ve Ekbab'ı öldür", 'Kill Iktab, the Deathlord and Ekbab'),
  ]),
  zone('Abyss_Intro', 'Lightless Passage', 22, { side: true, alt: ['Abyss_Hub'] }, [
    optional("Abyss yarığını keşfet", 'Explore the Abyssal rift'),
  ]),
  zone('G2_4_1', 'Keth', 21, NONE, [
    step("Kabala, Constrictor Queen'i öldür", 'Kill Kabala, Constrictor Queen'),
    step("The Lost City'ye geç", 'Go on to The Lost City'),
  ]),
  zone('G2_4_2', 'The Lost City', 22, NONE, [
    step("Buried Shrines'ın girişini bul", 'Find the entrance to the Buried Shrines'),
  ]),
  zone('G2_4_3', 'Buried Shrines', 23, NONE, [
    step("Essence of Water'ı al → The Heart of Keth", 'Take the Essence of Water → The Heart of Keth'),
  ]),
  zone(null, 'The Heart of Keth', null, NONE, [
    step('Azarian (?)', 'Azarian (?)'),
  ]),
  zone('G2_6', 'Valley of the Titans', 21, NONE, [
    optional("Titan mühürlerinden birini seç (?)", 'Choose one of the Titan seals (?)', ...THRESHOLD_OR_MANA),
    step("The Titan Grotto'ya in", 'Go down into The Titan Grotto'),
  ]),
  zone('G2_7', 'The Titan Grotto', 27, NONE, [
    step("Zalmarath, the Colossus'u öldür", 'Kill Zalmarath, the Colossus'),
  ]),
  zone('G2_8', 'Deshar', 28, NONE, [
    optional("Final Letter'ı bul, Shambrin'e götür", 'Find the Final Letter and bring it to Shambrin', ...PASSIVES),
    step("Path of Mourning'e geç", 'Go on to the Path of Mourning'),
  ]),
  zone('G2_9_1', 'Path of Mourning', 29, NONE, [
    step("The Spires of Deshar'a tırman", 'Climb to The Spires of Deshar'),
  ]),
  zone('G2_9_2', 'The Spires of Deshar', 30, NONE, [
    optional("Tor Gul, the Defiler'ı öldür", 'Kill Tor Gul, the Defiler', ...LIGHTNING_RES),
    step("Sisters of Garukhan'ı serbest bırak (?)", 'Free the Sisters of Garukhan (?)'),
  ]),
  zone('G2_12', 'The Dreadnought', 31, NONE, [
    step("Jamanra, the Abomination'ı öldür → Act 3", 'Kill Jamanra, the Abomination → Act 3'),
  ]),
];

const act3 = [
  zone('G3_1', 'Sandswept Marsh', 33, NONE, [
    optional("Rootdredge'i öldür", 'Kill Rootdredge'),
    step("Ziggurat Encampment'a git", 'Go to the Ziggurat Encampment'),
  ]),
  zone('G3_town', 'Ziggurat Encampment', null, TOWN, [
    step('Alva ile konuş', 'Talk to Alva'),
  ]),
  zone('G3_3', 'Jungle Ruins', 34, NONE, [
    step("Mighty Silverfist'i öldür", 'Kill Mighty Silverfist'),
    step("The Venom Crypts'i bul", 'Find The Venom Crypts'),
  ]),
  zone('G3_4', 'The Venom Crypts', 35, NONE, [
    optional("Corpse-snake Venom'u al", 'Take the Corpse-snake Venom', ...PASSIVES),
  ]),
  zone('G3_2_1', 'Infested Barrens', 35, NONE, [
    step("Chimeral Wetlands'a ve The Matlan Waterways'e giden yolları bul", 'Find the ways to the Chimeral Wetlands and The Matlan Waterways'),
  ]),
  zone('G3_5', 'Chimeral Wetlands', 36, NONE, [
    step("Xyclucian, the Chimera'yı öldür", 'Kill Xyclucian, the Chimera'),
    step("Jiquani's Machinarium'a geç", "Go on to Jiquani's Machinarium"),
  ]),
  zone(null, 'Temple of Chaos', 38, SIDE, [
    optional("Trial of Chaos'u tamamla", 'Complete the Trial of Chaos', ...ASCENDANCY),
  ]),
  zone('G3_6_1', "Jiquani's Machinarium", 37, NONE, [
    step("Soul Core'ları topla, Blackjaw, the Remnant'ı öldür", 'Gather the Soul Cores and kill Blackjaw, the Remnant'),
  ]),
  zone('G3_6_2', "Jiquani's Sanctum", 38, NONE, [
    rewarded("Zicoatl, Warden of the Core'u öldür", 'Kill Zicoatl, Warden of the Core', PASSIVES),
  ]),
  zone('G3_2_2', 'The Matlan Waterways', 39, NONE, [
    step('Kolları çekip suyu akıt', 'Pull the levers to let the water flow'),
  ]),
  zone('G3_7', 'The Azak Bog', 40, NONE, [
    optional("Ignagduk, the Bog Witch'i öldür", 'Kill Ignagduk, the Bog Witch', ...SPIRIT_30),
  ]),
  zone('G3_8', 'The Drowned City', 40, NONE, [
    step("The Molten Vault'u ve Apex of Filth'i bul", 'Find The Molten Vault and the Apex of Filth'),
  ]),
  zone('G3_9', 'The Molten Vault', 41, NONE, [
    optional("Mektul, the Forgemaster'ı öldür → Reforging Bench (?)", 'Kill Mektul, the Forgemaster → Reforging Bench (?)'),
  ]),
  zone('G3_11', 'Apex of Filth', 41, NONE, [
    step("The Queen of Filth'i öldür", 'Kill The Queen of Filth'),
  ]),
  zone('G3_12', 'Temple of Kopec', 42, NONE, [
    rewarded("Ketzuli, High Priest of the Sun'ı öldür", 'Kill Ketzuli, High Priest of the Sun', FIRE_RES),
  ]),
  zone('G3_14', 'Utzaal', 43, NONE, [
    step("Viper Napuatzi'yi öldür", 'Kill Viper Napuatzi'),
    step("Aggorat'a geç", 'Go on to Aggorat'),
  ]),
  zone('G3_16', 'Aggorat', 44, NONE, [
    optional("Sacrificial Heart'ı sunağa koy (?)", 'Place the Sacrificial Heart on the altar (?)', ...PASSIVES),
  ]),
  zone('G3_17', 'The Black Chambers', 45, NONE, [
    step("Doryani, Royal Thaumaturge'u öldür → Act 4", 'Kill Doryani, Royal Thaumaturge → Act 4'),
  ]),
];

const act4 = [
  zone('G4_town', 'Kingsmarch', null, TOWN, [
    step("Makoru ile konuş, adalara yelken aç", 'Talk to Makoru and set sail for the islands'),
  ]),
  zone('G4_7', 'Shrike Island', 46, NONE, [
    optional("The Scourge of the Skies'ı öldür (?)", 'Kill The Scourge of the Skies (?)', ...PASSIVES),
  ]),
  zone('G4_2_1', 'Kedge Bay', 47, NONE, [
    step("Journey's End'e geç", "Go on to Journey's End"),
  ]),
  zone('G4_2_2', "Journey's End", 48, NONE, [
    step("Omniphobia, Fear Manifest'i öldür (?)", 'Kill Omniphobia, Fear Manifest (?)'),
  ]),
  zone('G4_5_1', 'Abandoned Prison', 48, NONE, [
    step("Solitary Confinement'a in", 'Go down into Solitary Confinement'),
  ]),
  zone('G4_5_2', 'Solitary Confinement', 49, NONE, [
    step("The Prisoner'ı öldür (?)", 'Kill The Prisoner (?)'),
  ]),
  zone('G4_1_1', 'Isle of Kin', 49, NONE, [
    optional("The Blind Beast'i öldür", 'Kill The Blind Beast', ...LIFE_5),
  ]),
  zone('G4_1_2', 'Volcanic Warrens', 50, NONE, [
    step("Krutog, Lord of Kin'i öldür", 'Kill Krutog, Lord of Kin'),
  ]),
  zone('G4_4_1', 'Eye of Hinekora', 50, NONE, [
    step("Halls of the Dead'e in", 'Go down into the Halls of the Dead'),
  ]),
  zone('G4_4_2', 'Halls of the Dead', 51, NONE, [
    optional("Yama the White'ı öldür (?)", 'Kill Yama the White (?)', ...MANA_5),
  ]),
  zone('G4_4_3', 'Trial of the Ancestors', 51, NONE, [
    optional("Trial of the Ancestors'ı tamamla → Hinekora", 'Complete the Trial of the Ancestors → Hinekora', ...TATTOOS),
  ]),
  zone('G4_3_1', 'Whakapanu Island', 51, NONE, [
    step("Singing Caverns'a in", 'Go down into the Singing Caverns'),
  ]),
  zone('G4_3_2', 'Singing Caverns', 52, NONE, [
    rewarded("Diamora, Song of Death'i öldür", 'Kill Diamora, Song of Death', PASSIVES),
  ]),
  zone('G4_13', "Plunder's Point", 53, NONE, [
    optional('Korsan kaptanı öldür (?)', 'Kill the pirate captain (?)', ...PASSIVES),
  ]),
  zone('G4_8b', 'Arastas', 52, NONE, [
    step('Tavakai ile konuş (?)', 'Talk to Tavakai (?)'),
    step("The Excavation'a git", 'Go to The Excavation'),
  ]),
  zone('G4_10', 'The Excavation', 52, NONE, [
    step("Benedictus'u öldür (?)", 'Kill Benedictus (?)'),
  ]),
  zone('G4_11_1b', 'Ngakanu', 53, NONE, [
    optional("Kaom'un ya da Rakiata'nın dersini seç", "Choose Kaom's or Rakiata's lesson", ...LESSON),
  ]),
  zone('G4_11_2', 'Heart of the Tribe', 53, NONE, [
    step("Tavakai, the Chieftain'ı öldür → Act 5", 'Kill Tavakai, the Chieftain → Act 5'),
  ]),
];

const act5 = [
  zone('G5_1', 'Oriath Harbour', 54, NONE, [
    step("The Hideaway'e git", 'Go to The Hideaway'),
  ]),
  zone('G5_town', 'The Hideaway', null, TOWN, [
    step('Lily Roth ile konuş (?)', 'Talk to Lily Roth (?)'),
  ]),
  zone('G5_2', 'Slums of Theopolis', 54, NONE, [
    step("The Cisterns'e in", 'Go down into The Cisterns'),
  ]),
  zone('G5_3_1', 'The Cisterns', 55, NONE, [
    optional("Cisterns'in dibindeki boss'u öldür (?)", 'Kill the boss at the bottom of The Cisterns (?)', ...PASSIVES),
  ]),
  zone('G5_5', 'Plaza of Patrons', 55, NONE, [
    step("The Grand Arena'ya git", 'Go to The Grand Arena'),
  ]),
  zone('G5_6', 'The Grand Arena', 56, NONE, [
    step("Arenanın şampiyonunu yen (?)", "Beat the arena's champion (?)"),
  ]),
  zone('G5_7', 'Eternal Pantheon', 56, NONE, [
    step("The Hallowed Tombs'a in", 'Go down into The Hallowed Tombs'),
  ]),
  zone('G5_8_1', 'The Hallowed Tombs', 56, NONE, [
    step("Blighted Crypt'i bul", 'Find the Blighted Crypt'),
  ]),
  zone('G5_8_2', 'Blighted Crypt', 58, NONE, [
    optional("Crypt'in bekçisini öldür (?)", "Kill the crypt's warden (?)", ...FLASK_RECOVERY),
  ]),
  zone('G5_9', 'Gardens of Cecilia', 57, NONE, [
    optional("Bahçenin bekçisini öldür (?)", "Kill the garden's keeper (?)"),
  ]),
  zone('G5_10', 'Fallen Estates', 57, NONE, [
    step("Estate of the High Templar'a geç", 'Go on to the Estate of the High Templar'),
  ]),
  zone('G5_11', 'Estate of the High Templar', 58, NONE, [
    rewarded("High Templar'ı öldür (?)", 'Kill the High Templar (?)', SPIRIT_40),
  ]),
  zone('G5_4', 'Den of Pleasure', 59, NONE, [
    optional("Den of Pleasure'ın sahibini öldür (?)", 'Kill the master of the Den of Pleasure (?)', ...LIGHTNING_RES_UNSURE),
  ]),
  zone('G5_12', 'The Undercroft', 58, NONE, [
    step("Cradle of the Nine'a in", 'Go down into the Cradle of the Nine'),
  ]),
  zone('G5_13', 'Cradle of the Nine', 59, NONE, [
    step("The Procession Hall'a geç", 'Go on to The Procession Hall'),
  ]),
  zone('G5_14', 'The Procession Hall', 59, NONE, [
    step("Noble Terraces'a çık", 'Climb to the Noble Terraces'),
  ]),
  zone('G5_15', 'Noble Terraces', 60, NONE, []),
  zone('G5_16', 'Square of the Saviour', 60, NONE, [
    step("The Saviour'ı yen → Act 6", 'Defeat The Saviour → Act 6'),
  ]),
];

const act6 = [
  zone('G6_town', 'All That Remains', null, TOWN, [
    step("Doryani ile konuş, rüyalara gir (?)", 'Talk to Doryani and enter the dreams (?)'),
  ]),
  zone('G6_1', 'Corrupted Expanse', 61, NONE, [
    step("Corruption'ın kaynağını bul (?)", 'Find the source of the corruption (?)'),
  ]),
  zone('G6_2', "Asala's Dream", 62, NONE, [
    optional("Asala'nın anısını dinle (?)", "Listen to Asala's memory (?)"),
  ]),
  zone(null, "Doryani's Dream", 61, NONE, [
    step("Doryani's Dream'in sonuna ulaş", "Reach the end of Doryani's Dream"),
  ]),
  zone('G6_4', "Tavakai's Dream", 61, NONE, [
    step("Tavakai's Dream'in sonuna ulaş", "Reach the end of Tavakai's Dream"),
  ]),
  zone(null, "Oriana's Dream", 63, NONE, [
    step("Oriana'yı yen (?)", 'Defeat Oriana (?)'),
  ]),
  zone(null, 'Domain of the Beast', 64, NONE, [
    step("Nexus of Nightmare'e giden yolu aç", 'Open the way to the Nexus of Nightmare'),
  ]),
  zone(null, 'Nexus of Nightmare', 64, NONE, [
    step("The Beast'i öldür → kampanya biter", 'Kill The Beast → campaign complete'),
  ]),
];

const freeze = (o) => {
  for (const v of Object.values(o)) if (v && typeof v === 'object') freeze(v);
  return Object.freeze(o);
};

export const guideActs = freeze([
  { act: 1, title: ['Act 1 · Ogham', 'Act 1 · Ogham'], zones: act1 },
  { act: 2, title: ['Act 2 · Vastiri', 'Act 2 · Vastiri'], zones: act2 },
  { act: 3, title: ['Act 3 · Utzaal', 'Act 3 · Utzaal'], zones: act3 },
  { act: 4, title: ['Act 4 · Kingsmarch', 'Act 4 · Kingsmarch'], zones: act4 },
  { act: 5, title: ['Act 5 · Oriath', 'Act 5 · Oriath'], zones: act5 },
  { act: 6, title: ['Act 6 · Rüyalar', 'Act 6 · Dreams'], zones: act6 },
]);

// Zones that count as endgame even without a map code.
export const endgameHubs = Object.freeze(['Ziggurat Refuge']);

// A zone's key in the per-character progress record.
export function zoneKey(zone) {
  return zone.code ? zone.code : `name:${zone.name}`;
}

// An act's main zones: neither towns nor side zones.
export function mainZones(act) {
  return act.zones.filter((z) => !z.town && !z.side);
}

// { act, zone, index } for the zone the log names, or null. A coded zone is
// found only by its codes, a zone without one only by its exact name; an
// unlisted code of a known act gets a made-up zone with index -1.
export function findGuideZone(code, name) {
  const hasCode = typeof code === 'string' && code !== '';
  const hasName = typeof name === 'string' && name !== '';
  for (const act of guideActs) {
    const index = act.zones.findIndex((z) =>
      (hasCode && (z.code === code || (z.alt !== undefined && z.alt.includes(code)))) ||
      (hasName && !z.code && z.name === name));
    if (index >= 0) return { act, zone: act.zones[index], index };
  }
  const m = hasCode ? /^G(\d+)_/.exec(code) : null;
  if (m) {
    const act = guideActs.find((a) => a.act === Number(m[1]));
    if (act) return { act, zone: { code, name: hasName ? name : code, steps: [] }, index: -1 };
  }
  return null;
}
