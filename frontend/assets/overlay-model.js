// What the campaign-guide overlay shows for a game state, and the
// per-character progress it keeps. No document here: node tests import it.
import { guideActs, endgameHubs, findGuideZone, zoneKey, mainZones } from './guide.js';

export { guideActs, zoneKey, mainZones };

export const COLLAPSED_KEY = 'overlayCollapsed';
export const HEIGHT_KEY = 'overlayHeight';
export const DEFAULT_HEIGHT = 520;
export const MIN_EXPANDED_HEIGHT = 160;
export const MIN_WIDTH = 200;

const text = (v) => (typeof v === 'string' && v !== '' ? v : null);

export function progressKey(charName) {
  return `progress:${text(charName) ?? '_'}`;
}

function readJson(storage, key) {
  try {
    const raw = storage.getItem(key);
    return raw === null || raw === '' ? undefined : JSON.parse(raw);
  } catch (_) {
    return undefined;
  }
}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// The stored record merged member by member over the defaults; a member of
// the wrong shape keeps its default, so a hand-edited entry cannot break the page.
export function loadProgress(storage, charName) {
  const stored = readJson(storage, progressKey(charName));
  const p = { done: {}, visited: {}, last: null, campaignDone: false };
  if (!isObject(stored)) return p;
  if (isObject(stored.done)) p.done = stored.done;
  if (isObject(stored.visited)) p.visited = stored.visited;
  if (isObject(stored.last)) p.last = stored.last;
  if (typeof stored.campaignDone === 'boolean') p.campaignDone = stored.campaignDone;
  return p;
}

// A full storage or a refused write loses only this save; the page goes on.
export function saveProgress(storage, charName, progress) {
  try {
    storage.setItem(progressKey(charName), JSON.stringify(progress));
    return true;
  } catch (_) {
    return false;
  }
}

export function readPref(storage, key, valid, dflt) {
  const v = readJson(storage, key);
  return valid(v) ? v : dflt;
}

export function writePref(storage, key, value) {
  try {
    storage.setItem(key, JSON.stringify(value));
  } catch (_) {
    // Kept for this run only.
  }
}

const ENDGAME_PREFIXES = ['map', 'expedition', 'breach', 'ritual', 'delirium'];

export function isEndgameCode(code) {
  const c = text(code);
  if (!c) return false;
  const lower = c.toLowerCase();
  return ENDGAME_PREFIXES.some((p) => lower.startsWith(p));
}

export function isEndgameHub(name) {
  return endgameHubs.includes(name);
}

// The guide's zone for a game state, or null.
export function lookup(state) {
  if (!state) return null;
  const code = text(state.zone);
  const name = text(state.zone_name);
  if (!code && !name) return null;
  return findGuideZone(code, name);
}

// { mode: 'waiting', line } | { mode: 'off', reason } | { mode: 'active', found, paused }
export function decideMode(state, progress) {
  if (!state || !text(state.zone)) return { mode: 'waiting', line: text(state && state.log_path) ? 'enterZone' : 'waitingLog' };
  // A hub name means endgame whatever the code says.
  if (isEndgameHub(state.zone_name)) return { mode: 'off', reason: 'maps' };
  const found = lookup(state);
  if (found) return { mode: 'active', found, paused: false };
  if (isEndgameCode(state.zone)) return { mode: 'off', reason: 'maps' };
  if (state.zone.toLowerCase().includes('hideout') && !progress.campaignDone && progress.last) {
    const last = findGuideZone(text(progress.last.code), text(progress.last.name));
    if (last) return { mode: 'active', found: last, paused: true };
  }
  return { mode: 'off', reason: 'other' };
}

// What a state changes in the record: the zone visited, the last guide zone,
// and the end of the campaign once a map or endgame zone is entered.
export function recordState(progress, state) {
  if (!state || !text(state.zone)) return;
  const found = isEndgameHub(state.zone_name) ? null : lookup(state);
  if (found && found.index >= 0) {
    progress.visited[zoneKey(found.zone)] = true;
    progress.last = { code: state.zone ?? null, name: state.zone_name ?? null };
  }
  if (decideMode(state, progress).reason === 'maps') progress.campaignDone = true;
}

export function stepKey(zone, index) {
  return `${zoneKey(zone)}#${index}`;
}

export function toggleStep(progress, zone, index) {
  const key = stepKey(zone, index);
  progress.done[key] = !(progress.done[key] === true);
}

// The zone level shown: the guide's, else the log's; 0 counts as none.
export function zoneLevel(zone, state) {
  const lv = Number.isFinite(zone.level) && zone.level > 0 ? zone.level : Number(state && state.zone_level);
  return Number.isFinite(lv) && lv > 0 ? lv : null;
}

// { kind: 'low' } below zone level − 2, { kind: 'over', n } above zone level + 6, else null.
export function levelAdvice(charLevel, level) {
  const c = Number(charLevel);
  if (charLevel == null || !Number.isFinite(c) || level == null) return null;
  if (c < level - 2) return { kind: 'low', level: c, zone: level };
  if (c > level + 6) return { kind: 'over', n: c - level };
  return null;
}

export function actProgress(act, visited) {
  const zones = mainZones(act);
  const done = zones.filter((z) => visited[zoneKey(z)] === true).length;
  return { done, total: zones.length, percent: Math.round((done / Math.max(1, zones.length)) * 100) };
}

// The next three unvisited main zones after this one (all of them when this
// one is not a main zone of the act).
export function nextZones(act, zone, visited) {
  const main = mainZones(act);
  const at = main.indexOf(zone);
  return main.slice(at + 1).filter((z) => visited[zoneKey(z)] !== true).slice(0, 3);
}

export function remainingRewards(act, done) {
  const out = [];
  for (const zone of act.zones) {
    zone.steps.forEach((s, i) => {
      if (s.reward && done[stepKey(zone, i)] !== true) out.push({ reward: s.reward, zone });
    });
  }
  return out;
}

export function charLabel(state) {
  const name = text(state && state.char_name);
  if (!name) return '';
  const lv = state.char_level;
  return `${name} · Lv ${lv === null || lv === undefined ? '?' : lv}`;
}
