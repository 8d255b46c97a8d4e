// The zone history: entries built from log events, and the document they are
// kept in. Pure: the page module owns the store, timers and drawing.
import { zoneKind, formatDuration } from './session-model.js';

export const KEEP_MS = 30 * 24 * 60 * 60 * 1000;
export const MAX_ENTRIES = 5000;
export const MAX_ROWS = 300;

// Reads the stored text. ok is false when the text is there but unusable, so
// the caller can keep the stored document instead of writing over it.
export function parseZonesDoc(text) {
  if (text === null || text === undefined) return { ok: true, entries: [] };
  let doc;
  try {
    doc = JSON.parse(text);
  } catch (_) {
    return { ok: false, entries: [] };
  }
  if (doc && typeof doc === 'object' && Array.isArray(doc.entries)) {
    return { ok: true, entries: doc.entries.filter((e) => e && typeof e === 'object') };
  }
  return { ok: true, entries: [] };
}

export function newHistory(entries = []) {
  return { entries, open: null };
}

export function closeZoneEntry(h, now) {
  if (!h.open) return;
  h.open.leave = now;
  h.open = null;
}

export function roundLoading(seconds) {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds)) return 0;
  return Math.floor(seconds * 10 + 0.5) / 10;
}

// Returns true for the kinds that are followed by a save and a redraw.
export function onZoneLogEvent(h, ev, now, charName) {
  if (!ev || typeof ev !== 'object') return false;
  const open = h.open;
  switch (ev.type) {
    case 'zone': {
      closeZoneEntry(h, now);
      const code = String(ev.code ?? '');
      const known = charName ? charName() : null;
      const entry = {
        code,
        name: null,
        level: ev.level ?? null,
        seed: ev.seed ?? null,
        kind: zoneKind(code),
        char: known || null,
        enter: now,
        leave: null,
        deaths: 0,
        deathsUnknown: false,
        loading: null,
      };
      h.entries.push(entry);
      h.open = entry;
      return true;
    }
    case 'scene':
      if (open && open.name === null && typeof ev.name === 'string') {
        open.name = ev.name;
        open.kind = zoneKind(open.code, ev.name);
      }
      return true;
    case 'loading':
      if (open && open.name !== null && open.name === ev.name && open.loading === null) {
        open.loading = roundLoading(ev.seconds);
      }
      return true;
    case 'death':
      if (open) {
        const known = charName ? charName() : null;
        if (known) {
          if (ev.name === known) open.deaths += 1;
        } else {
          open.deathsUnknown = true;
        }
      }
      return true;
    case 'level':
      if (open && !open.char && typeof ev.name === 'string' && ev.name) open.char = ev.name;
      return true;
    default:
      return false;
  }
}

// Returns true when an open entry was closed.
export function onZoneGameRunning(h, running, now) {
  if (running || !h.open) return false;
  closeZoneEntry(h, now);
  return true;
}

export function pruneForSave(h, now) {
  const cutoff = now - KEEP_MS;
  let kept = h.entries.filter((e) => Number(e.enter) >= cutoff);
  if (kept.length > MAX_ENTRIES) kept = kept.slice(kept.length - MAX_ENTRIES);
  if (h.open && !kept.includes(h.open)) h.open = null;
  h.entries = kept;
  return JSON.stringify({ version: 1, entries: kept });
}

export function clearHistory(h) {
  h.entries = h.open ? [h.open] : [];
}

// Milliseconds, or null for a stay cut short by the program stopping.
export function zoneDuration(h, e, now) {
  if (e.leave !== null && e.leave !== undefined) return Number(e.leave) - Number(e.enter);
  if (e === h.open) return Math.max(0, now - Number(e.enter));
  return null;
}

export function zonesView(h, filter, now) {
  const shown = filter === 'all' ? h.entries : h.entries.filter((e) => e.kind === filter);
  let closed = 0;
  let live = false;
  let deaths = 0;
  let unknown = false;
  for (const e of shown) {
    if (e === h.open) live = true;
    else closed += zoneDuration(h, e, now) ?? 0;
    deaths += Number(e.deaths) || 0;
    if (e.deathsUnknown) unknown = true;
  }
  const clock = { closedMs: closed, live };
  return {
    count: shown.length,
    time: zonesTime(h, clock, now),
    deaths: `${deaths}${unknown ? '+' : ''}`,
    rows: shown.slice(-MAX_ROWS).reverse(),
    clock,
  };
}

// The total time of the shown entries at `now`, from what zonesView kept:
// only the zone being played moves, so a clock tick adds up nothing again.
export function zonesTime(h, clock, now) {
  return formatDuration(clock.closedMs + (clock.live && h.open ? zoneDuration(h, h.open, now) : 0));
}
