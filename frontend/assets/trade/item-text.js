// The item text the game copies (Ctrl+C, or Ctrl+Alt+C with the mods'
// headers and ranges) read into an item: its head, its properties and its
// mods matched to the trade site's stats.
import { stripMarkup, deleteRanges, rollPercent } from './stat-text.js';
import { matchStat, baseTypeIn } from './data.js';
import { applyMode, round2 } from './query.js';

const PROPERTY_LINE = new RegExp(
  '^(?:' +
    ['Requires', 'Item Level', 'Quality', 'Sockets', 'Stack Size', 'Level', 'Experience', 'Armour', 'Evasion',
      'Energy Shield', 'Block', 'Physical Damage', 'Elemental Damage', 'Fire Damage', 'Cold Damage',
      'Lightning Damage', 'Chaos Damage', 'Critical', 'Attacks per Second', 'Reload Time', 'Spirit',
      'Charm Slots', 'Waystone Tier', 'Map Tier', 'Item Quantity', 'Item Rarity', 'Monster Pack Size',
      'Revives Available', 'Limited to', 'Radius', 'Note', 'Price', 'Grants Skill', 'Lasts', 'Consumes',
      'Currently has', 'Can be used', 'Right click', 'Place into', 'Travel to', 'Mirrored', 'Split',
      'Unmodifiable'].join('|') +
    ')\\b',
  'i',
);
const N = '(\\d+(?:\\.\\d+)?)';
const PAIR = new RegExp(N + '-' + N);
const PAIRS = new RegExp(N + '-' + N, 'g');
const KIND_ENDING = /\s\((implicit|rune|enchant|crafted|fractured|desecrated)\)$/i;

// The order properties are shown and searched in.
const PROP_ORDER = ['quality', 'dps', 'pdps', 'edps', 'crit', 'aps', 'ar', 'ev', 'es', 'block',
  'spirit', 'rune_sockets', 'ilvl', 'lvl'];

const avgPair = (m) => (parseFloat(m[1]) + parseFloat(m[2])) / 2;

function headerKind(line) {
  if (/implicit/i.test(line)) return 'implicit';
  if (/rune/i.test(line)) return 'rune';
  if (/desecrated/i.test(line)) return 'desecrated';
  return 'explicit';
}

function headerTier(line, kind) {
  const m = /(prefix|suffix)[^(]*\(Tier: (\d+)\)/i.exec(line);
  if (m) return m[1][0].toUpperCase() + m[2];
  return kind === 'implicit' ? 'I' : undefined;
}

function isModLine(line, afterHeader) {
  if (PROPERTY_LINE.test(line)) return false;
  if (!/\d/.test(line) && !afterHeader) return false;
  if (line.endsWith(':') || line.length >= 160) return false;
  return !/^(?:\(|Unidentified|Modifiable|Corrupted)/.test(line);
}

// The game's item texts are a few kilobytes with lines far shorter than
// these. Anything past them is no item's: it is cut (the text) or skipped
// (a line) before any pattern reads it, so no pattern ever runs over more.
const MAX_ITEM_TEXT = 32 * 1024;
const MAX_ITEM_LINE = 500;

// The text's sections between "--------" lines, each its trimmed, non-empty lines.
function itemSections(text) {
  const sections = [];
  let cur = [];
  for (const raw of String(text).slice(0, MAX_ITEM_TEXT).replace(/\r/g, '').split('\n')) {
    if (raw.length > MAX_ITEM_LINE) continue;
    if (/^-{4,}$/.test(raw)) {
      sections.push(cur);
      cur = [];
      continue;
    }
    const line = raw.trim();
    if (line) cur.push(line);
  }
  sections.push(cur);
  return sections;
}

// The item as its first section names it; undefined for a text without a
// rarity, which is no item's.
function readHead(head) {
  const classLine = head.find((l) => l.startsWith('Item Class:'));
  const rarityLine = head.find((l) => l.startsWith('Rarity:'));
  if (rarityLine === undefined) return undefined;
  const item = {
    itemClass: classLine ? classLine.slice('Item Class:'.length).trim() : '',
    rarity: rarityLine.slice('Rarity:'.length).trim(),
    name: undefined,
    baseType: '',
    ilvl: undefined,
    reqLevel: undefined,
    corrupted: false,
    unidentified: false,
    mods: [],
    props: [],
  };
  const rest = head.filter((l) => !l.startsWith('Item Class:') && !l.startsWith('Rarity:'));
  if (rest.length >= 2) {
    item.name = rest[0];
    item.baseType = rest[1];
  } else if (rest.length === 1) {
    item.baseType = rest[0];
  }
  if (item.rarity === 'Magic') {
    const hit = baseTypeIn(item.baseType);
    if (hit) item.baseType = hit;
  }
  if (item.baseType.startsWith('Superior ')) item.baseType = item.baseType.slice('Superior '.length);
  return item;
}

// One line of the sections after the head. A property goes into `found` (or
// the damage sums), a mod header into `header` for the mods under it, a mod
// into the item.
function readLine(line, item, found, damage, header) {
  let m;
  if ((m = /^Item Level: (\d+)/.exec(line))) item.ilvl = parseInt(m[1], 10);
  else if ((m = /^Quality(?: \([^)]*\))?: \+?(\d+)%/.exec(line))) found.quality = parseInt(m[1], 10);
  else if (line.startsWith('Physical Damage: ') && (m = PAIR.exec(line.slice(17)))) damage.phys += avgPair(m);
  else if (/^(?:Elemental|Fire|Cold|Lightning) Damage: /.test(line)) {
    for (const p of line.slice(line.indexOf(': ') + 2).matchAll(PAIRS)) damage.ele += avgPair(p);
  } else if (line.startsWith('Chaos Damage: ') && (m = PAIR.exec(line.slice(14)))) damage.chaos += avgPair(m);
  else if ((m = /^Attacks per Second: ([+-]?\d+(?:\.\d+)?)/.exec(line))) found.aps = parseFloat(m[1]);
  else if ((m = /^Critical (?:Hit|Strike) Chance: ([\d.]+)%/.exec(line)) && Number.isFinite(parseFloat(m[1]))) {
    found.crit = parseFloat(m[1]);
  } else if ((m = /^Armour: (\d+)/.exec(line))) found.ar = parseInt(m[1], 10);
  else if ((m = /^Evasion(?: Rating)?: (\d+)/.exec(line))) found.ev = parseInt(m[1], 10);
  else if ((m = /^Energy Shield: (\d+)/.exec(line))) found.es = parseInt(m[1], 10);
  else if ((m = /^Block [Cc]hance: (\d+)/.exec(line))) found.block = parseInt(m[1], 10);
  else if ((m = /^Spirit: (\d+)/.exec(line))) found.spirit = parseInt(m[1], 10);
  else if ((m = /^(?:Rune )?Sockets: (.*)$/.exec(line))) {
    found.rune_sockets = /^\d+$/.test(m[1]) ? parseInt(m[1], 10) : (m[1].match(/S/g) || []).length;
  } else if ((m = /^Requires:? .*?Level:? (\d+)/.exec(line))) item.reqLevel = parseInt(m[1], 10);
  else if (line.startsWith('Stack Size: ')) return;
  else if (line === 'Corrupted') item.corrupted = true;
  else if (line === 'Unidentified') item.unidentified = true;
  else if (line.startsWith('{')) {
    header.kind = headerKind(line);
    header.tier = headerTier(line, header.kind);
  } else if (isModLine(line, header.kind !== undefined)) {
    item.mods.push(parseMod(line, header.kind, header.tier));
  }
}

// The item's properties from what its lines said, in the order shown; only
// a plain white item searches by its item level from the start.
function addProps(item, found, { phys, ele, chaos }) {
  const aps = found.aps;
  if (aps !== undefined && phys + ele + chaos > 0) {
    found.pdps = round2(phys * aps);
    found.edps = round2(ele * aps);
    found.dps = round2((phys + ele + chaos) * aps);
  }
  if (item.ilvl) found.ilvl = item.ilvl;
  if (item.reqLevel) found.lvl = item.reqLevel;
  const ilvlOn = item.rarity === 'Normal' && item.mods.length === 0;
  for (const key of PROP_ORDER) {
    const v = found[key];
    if (v === undefined) continue;
    if (v === 0 && key !== 'quality' && key !== 'rune_sockets') continue;
    item.props.push({ key, value: v, enabled: key === 'ilvl' && ilvlOn, min: undefined, max: undefined });
  }
}

// The first six mods the trade site knows are searched for from the start;
// a unique is found by its name instead.
function enableFirstMods(item) {
  if (item.rarity === 'Unique') return;
  let n = 0;
  for (const mod of item.mods) {
    if (n >= 6) break;
    if (mod.statId !== undefined) {
      mod.enabled = true;
      n++;
    }
  }
}

export function parseItemText(text) {
  const sections = itemSections(text);
  const item = readHead(sections[0]);
  if (item === undefined) return undefined;
  const found = {};
  const damage = { phys: 0, ele: 0, chaos: 0 };
  for (let s = 1; s < sections.length; s++) {
    const header = { kind: undefined, tier: undefined };
    for (const line of sections[s]) readLine(line, item, found, damage, header);
  }
  addProps(item, found, damage);
  enableFirstMods(item);
  applyMode(item, 'm90');
  return item;
}

function parseMod(line, headerKindNow, tier) {
  let kind = headerKindNow || 'explicit';
  let body = line;
  const end = KIND_ENDING.exec(line);
  if (end) {
    kind = end[1].toLowerCase();
    body = line.slice(0, end.index);
  }
  const stripped = stripMarkup(body);
  const hit = matchStat(body, kind);
  return {
    text: deleteRanges(stripped),
    kind,
    value: hit ? hit.value : undefined,
    statId: hit ? hit.statId : undefined,
    enabled: false,
    tier,
    roll: rollPercent(stripped),
    min: undefined,
    max: undefined,
  };
}
