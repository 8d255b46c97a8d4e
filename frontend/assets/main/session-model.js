// The play-session record and the rules that fold log events into it.
// Pure: the page module owns storage, timers and drawing.

export const SESSION_KEY = 'session';
export const LOGIN_GAP_MS = 30 * 60 * 1000;
export const MAX_RUNS = 100;
export const KINDS = ['campaign', 'map', 'town', 'other'];

export function zoneKind(code, scene) {
  const c = String(code ?? '');
  const lc = c.toLowerCase();
  if (lc.startsWith('map')) return 'map';
  if (lc.endsWith('_town') || lc.includes('hideout')) return 'town';
  if (scene != null && String(scene).toLowerCase().includes('hideout')) return 'town';
  if (/^G\d+_/.test(c)) return 'campaign';
  return 'other';
}

export function formatDuration(ms) {
  const s = Math.max(0, Math.floor(Number(ms) / 1000) || 0);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const sec = String(s % 60).padStart(2, '0');
  if (h > 0) return `${h}:${String(m).padStart(2, '0')}:${sec}`;
  return `${m}:${sec}`;
}

export function freshRecord(now) {
  return {
    start: now,
    playMs: 0,
    lastActivity: now,
    time: { campaign: 0, map: 0, town: 0, other: 0 },
    deaths: 0,
    levelStart: null,
    levelNow: null,
    loadingSec: 0,
    current: null,
    runs: [],
  };
}

const isObj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const isNum = (v) => typeof v === 'number' && Number.isFinite(v);
const isNumOrNull = (v) => v === null || isNum(v);

function validSlice(s) {
  return s === null || (isObj(s) && typeof s.code === 'string' && typeof s.name === 'string'
    && KINDS.includes(s.kind) && isNum(s.since));
}

function validRun(r) {
  return isObj(r) && typeof r.code === 'string' && typeof r.name === 'string'
    && isNumOrNull(r.level) && isNum(r.startedAt) && isNum(r.activeMs) && isNum(r.deaths)
    && typeof r.done === 'boolean';
}

// A stored record must have the shape the tracker writes; anything else would
// break the arithmetic on every event, so it is treated as no record.
function validRecord(r) {
  return isNum(r.start) && isNum(r.playMs) && isNum(r.lastActivity)
    && isObj(r.time) && KINDS.every((k) => isNum(r.time[k]))
    && isNum(r.deaths) && isNumOrNull(r.levelStart) && isNumOrNull(r.levelNow)
    && isNum(r.loadingSec) && validSlice(r.current)
    && Array.isArray(r.runs) && r.runs.every(validRun);
}

// Stored fields laid over a fresh record. Returns { record, restored }: restored
// is false when there was nothing usable (absent, unparsable or malformed).
export function loadRecord(text, now) {
  const fresh = freshRecord(now);
  if (text === null || text === undefined || text === '') return { record: fresh, restored: false };
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch (_) {
    return { record: fresh, restored: false };
  }
  if (!isObj(parsed)) return { record: fresh, restored: false };
  const merged = { ...fresh, ...parsed };
  if (!validRecord(merged)) return { record: freshRecord(now), restored: false };
  return { record: merged, restored: true };
}

// The tracker: the record plus what is never stored.
export function newTracker(record) {
  return { rec: record, running: false, playMark: 0, runningKnown: false };
}

export function openRun(rec) {
  const last = rec.runs[rec.runs.length - 1];
  return last && !last.done ? last : null;
}

export function accruePlay(t, now) {
  if (!t.running) return;
  t.rec.playMs += Math.max(0, now - t.playMark);
  t.playMark = now;
}

export function playTime(t, now) {
  return t.rec.playMs + (t.running ? Math.max(0, now - t.playMark) : 0);
}

export function closeSlice(t, now) {
  const cur = t.rec.current;
  if (!cur) return;
  const n = Math.max(0, now - cur.since);
  t.rec.time[cur.kind] += n;
  const run = openRun(t.rec);
  if (run && cur.kind === 'map') run.activeMs += n;
  cur.since = now;
}

// Returns true when something changed (the caller then saves and draws).
export function setGameRunning(t, r, now) {
  const running = Boolean(r);
  if (t.runningKnown && running === t.running) return false;
  t.runningKnown = true;
  if (!running) {
    accruePlay(t, now);
    if (t.running) closeSlice(t, now);
    t.rec.current = null;
  }
  t.running = running;
  t.playMark = now;
  return true;
}

export function resetSession(t, now) {
  t.rec = freshRecord(now);
  t.playMark = now;
}

function otherCharacter(charName, name) {
  const known = charName ? charName() : null;
  return Boolean(known) && name !== known;
}

export function onSessionLogEvent(t, ev, now, charName) {
  if (!isObj(ev)) return;
  if (ev.type === 'login' && now - t.rec.lastActivity > LOGIN_GAP_MS) resetSession(t, now);
  const rec = t.rec;
  rec.lastActivity = now;
  switch (ev.type) {
    case 'zone': {
      closeSlice(t, now);
      const code = String(ev.code ?? '');
      const kind = zoneKind(code);
      const run = openRun(rec);
      rec.current = { code, name: code, kind, since: now };
      const seed = ev.seed ?? null;
      if (kind === 'map') {
        if (run && run.code === code && run.seed === seed) break;
        if (run) run.done = true;
        rec.runs.push({
          seed, code, name: code, level: ev.level ?? null, startedAt: now, activeMs: 0, deaths: 0, done: false,
        });
        while (rec.runs.length > MAX_RUNS) rec.runs.shift();
      } else if (kind !== 'town' && run) {
        run.done = true;
      }
      break;
    }
    case 'scene': {
      const cur = rec.current;
      if (!cur || cur.name !== cur.code || typeof ev.name !== 'string') break;
      cur.name = ev.name;
      if (zoneKind(cur.code, ev.name) === 'town') cur.kind = 'town';
      const run = openRun(rec);
      if (run && run.name === run.code && cur.kind === 'map') run.name = ev.name;
      break;
    }
    case 'death': {
      if (otherCharacter(charName, ev.name)) break;
      rec.deaths += 1;
      const run = openRun(rec);
      if (run && rec.current && rec.current.kind === 'map') run.deaths += 1;
      break;
    }
    case 'level': {
      if (otherCharacter(charName, ev.name)) break;
      const lvl = Number(ev.level);
      if (!Number.isFinite(lvl)) break;
      if (rec.levelStart === null) rec.levelStart = lvl - 1;
      rec.levelNow = lvl;
      break;
    }
    case 'loading':
      if (isNum(ev.seconds)) rec.loadingSec += ev.seconds;
      break;
    default:
      break;
  }
}

// What the figures and the split show at an instant.
export function sessionView(t, now) {
  const rec = t.rec;
  const split = { ...rec.time };
  let extra = 0;
  if (rec.current) {
    const e = Math.max(0, now - rec.current.since);
    split[rec.current.kind] += e;
    if (rec.current.kind === 'map') extra = e;
  }
  const finished = rec.runs.filter((r) => r.done);
  const avg = finished.length
    ? finished.reduce((a, r) => a + r.activeMs, 0) / finished.length
    : null;
  return {
    total: formatDuration(playTime(t, now)),
    deaths: String(rec.deaths),
    levels: rec.levelNow !== null && rec.levelStart !== null ? `+${rec.levelNow - rec.levelStart}` : '0',
    loading: formatDuration(rec.loadingSec * 1000),
    split,
    extra,
    runCount: rec.runs.length,
    avgRun: avg === null ? '—' : formatDuration(avg),
    mapDeaths: rec.runs.reduce((a, r) => a + r.deaths, 0),
  };
}
