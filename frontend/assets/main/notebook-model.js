// The notebook's data: reading the stored document, the list as shown, new
// notes. Pure, so node tests import it; the page module owns the DOM and store.

export const KINDS = ['build', 'item', 'quest', 'general'];
export const PREVIEW_LEN = 90;

const isNote = (n) => n !== null && typeof n === 'object' && !Array.isArray(n) && typeof n.id === 'string';

// The answer of store_read for "notes". ok is false when a document is there
// but cannot be used, so the caller keeps it instead of writing over it.
export function parseNotesDoc(raw) {
  if (raw === null || raw === undefined || raw === '') return { ok: true, notes: [] };
  if (typeof raw !== 'string') return { ok: false, notes: [] };
  let doc;
  try {
    doc = JSON.parse(raw);
  } catch (_) {
    return { ok: false, notes: [] };
  }
  if (!doc || typeof doc !== 'object' || !Array.isArray(doc.notes)) return { ok: false, notes: [] };
  return { ok: true, notes: doc.notes.filter(isNote) };
}

export function notesDocText(notes) {
  return JSON.stringify({ version: 1, notes });
}

// Fields read from the document may be of any type; these are what the page shows.
export const noteText = (v) => (typeof v === 'string' ? v : '');
const stamp = (n) => (typeof n.updated === 'number' && Number.isFinite(n.updated) ? n.updated : -Infinity);

// Pinned first, then the latest edit; notes without a time last.
const order = (a, b) => (b.pinned === true) - (a.pinned === true) || stamp(b) - stamp(a) || 0;

export function visibleNotes(notes, kind, search) {
  const q = String(search ?? '').trim().toLocaleLowerCase();
  let out = kind === 'all' ? notes.slice() : notes.filter((n) => n.kind === kind);
  if (q) {
    out = out.filter((n) => `${noteText(n.title)}\n${noteText(n.body)}\n${noteText(n.char)}`
      .toLocaleLowerCase().includes(q));
  }
  // Array sort is stable, so equal keys keep the document order.
  return out.sort(order);
}

// The list visibleNotes gives after one note of `notes` changed, from the
// list it gave before: only that note is taken out and put back in its
// place, so a keystroke does not sort and filter every note again.
export function placeChangedNote(list, notes, note, kind, search) {
  const out = list.filter((n) => n !== note);
  if (!visibleNotes([note], kind, search).length) return out;
  const at = notes.indexOf(note);
  let i = 0;
  for (; i < out.length; i++) {
    const c = order(note, out[i]);
    if (c < 0 || (c === 0 && at < notes.indexOf(out[i]))) break;
  }
  out.splice(i, 0, note);
  return out;
}

// The document's text, from each note's own text kept until that note
// changes: the same text JSON.stringify gives for the whole document, at the
// cost of the changed notes only. `cache` maps a note to its text; whoever
// changes a note deletes its entry.
export function cachedNotesDocText(notes, cache) {
  const parts = new Array(notes.length);
  for (let i = 0; i < notes.length; i++) {
    const n = notes[i];
    let t = cache.get(n);
    if (t === undefined) {
      t = JSON.stringify(n);
      cache.set(n, t);
    }
    parts[i] = t;
  }
  return `{"version":1,"notes":[${parts.join(',')}]}`;
}

// The first line of the body that is not blank, cut for the list; null when none.
export function notePreview(body) {
  for (const line of noteText(body).split('\n')) {
    if (line.trim() !== '') return line.slice(0, PREVIEW_LEN);
  }
  return null;
}

// A version-4 UUID from the page's random source (getRandomValues works in
// every context, randomUUID only in secure ones).
export function newNoteId(random = (a) => globalThis.crypto.getRandomValues(a)) {
  const b = random(new Uint8Array(16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = [...b].map((x) => x.toString(16).padStart(2, '0')).join('');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

export function newNote(kindFilter, charName, now) {
  return {
    id: newNoteId(),
    title: '',
    kind: KINDS.includes(kindFilter) ? kindFilter : 'general',
    char: typeof charName === 'string' ? charName : '',
    body: '',
    pinned: false,
    updated: now,
  };
}

// When a document that failed to read reads again: the stored notes first,
// then those made in this run, which the stored ones cannot hold (new ids).
export function mergeRecovered(stored, session) {
  const ids = new Set(stored.map((n) => n.id));
  return stored.concat(session.filter((n) => !ids.has(n.id)));
}
