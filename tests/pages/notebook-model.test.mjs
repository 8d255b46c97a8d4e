import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  parseNotesDoc, notesDocText, visibleNotes, notePreview, newNote, newNoteId, mergeRecovered,
  placeChangedNote, cachedNotesDocText,
} from '../../frontend/assets/main/notebook-model.js';

const note = (id, fields = {}) => ({ id, title: '', kind: 'general', char: '', body: '', pinned: false, updated: 0, ...fields });

test('reading the stored document: absent or empty is an empty notebook, anything unusable is not ok', () => {
  const cases = [
    // [store_read answer, ok, ids kept]
    [null, true, []],
    ['', true, []],
    ['{"version":1,"notes":[{"id":"a"},{"title":"no id"},{"id":5},"x",null,[],{"id":"b","extra":{"k":1}}]}', true, ['a', 'b']],
    ['{"version":1,"notes":[]}', true, []],
    ['{"version":1,"notes":[{"id":"a"', false, []],
    ['not json', false, []],
    ['{"version":1,"notes":{"id":"a"}}', false, []],
    ['{"version":2,"items":[]}', false, []],
    ['null', false, []],
    ['[]', false, []],
    [42, false, []],
  ];
  for (const [raw, ok, ids] of cases) {
    const r = parseNotesDoc(raw);
    assert.equal(r.ok, ok, String(raw));
    assert.deepEqual(r.notes.map((n) => n.id), ids, String(raw));
  }
});

test('a record read from the document is written back with its own keys and order', () => {
  const raw = '{"version":1,"notes":[{"body":"b","id":"x","zzz":[1,{"q":true}],"updated":5}]}';
  const { notes } = parseNotesDoc(raw);
  assert.equal(notesDocText(notes), raw);
  const made = newNote('quest', 'Zuzu', 1234);
  assert.deepEqual(Object.keys(made), ['id', 'title', 'kind', 'char', 'body', 'pinned', 'updated']);
  assert.equal(notesDocText([made]).startsWith('{"version":1,"notes":[{"id":"'), true);
});

test('new notes take the kind of the filter, the character name when known, and a v4 id', () => {
  for (const [filter, name, kind, char] of [['quest', 'Zuzu', 'quest', 'Zuzu'], ['all', null, 'general', ''], ['build', undefined, 'build', '']]) {
    const n = newNote(filter, name, 99);
    assert.equal(n.kind, kind);
    assert.equal(n.char, char);
    assert.equal(n.updated, 99);
    assert.equal(n.pinned, false);
  }
  const ids = new Set(Array.from({ length: 50 }, () => newNoteId()));
  assert.equal(ids.size, 50);
  for (const id of ids) assert.match(id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.equal(newNoteId((a) => a.fill(0xff)), 'ffffffff-ffff-4fff-bfff-ffffffffffff');
});

test('the list: kind filter, search over title, body and character, pinned first then latest edit', () => {
  const notes = [
    note('old', { title: 'Old', updated: 1 }),
    note('boss', { title: 'Plan', kind: 'quest', char: 'BossHunter', updated: 5 }),
    note('pinOld', { title: 'Pinned old', pinned: true, updated: 2 }),
    note('body', { title: 'x', kind: 'build', body: 'kill the\nBOSS fast', updated: 4 }),
    note('pinNew', { title: 'Pinned new', kind: 'quest', pinned: true, updated: 9 }),
    note('tie1', { title: 'Tie', updated: 3 }),
    note('tie2', { title: 'Tie', updated: 3 }),
  ];
  const ids = (kind, q) => visibleNotes(notes, kind, q).map((n) => n.id);
  assert.deepEqual(ids('all', ''), ['pinNew', 'pinOld', 'boss', 'body', 'tie1', 'tie2', 'old']);
  assert.deepEqual(ids('all', '   '), ids('all', ''));
  assert.deepEqual(ids('quest', ''), ['pinNew', 'boss']);
  assert.deepEqual(ids('all', '  boss '), ['boss', 'body']);
  // The kind's label is not searched, only the note's own texts.
  assert.deepEqual(ids('all', 'quest'), []);
  assert.deepEqual(ids('build', 'boss'), ['body']);
  assert.deepEqual(ids('item', ''), []);
  // The stored order is untouched.
  assert.equal(notes[0].id, 'old');
});

test('notes read with odd fields are listed without failing', () => {
  const odd = [{ id: 'a', title: 7, body: null, updated: 'yesterday', pinned: 'yes' }, note('b', { updated: 1 })];
  assert.deepEqual(visibleNotes(odd, 'all', '').map((n) => n.id), ['b', 'a']);
  assert.deepEqual(visibleNotes(odd, 'all', '7').map((n) => n.id), []);
});

test('the preview is the first line that is not blank, cut to 90 characters', () => {
  const long = 'é'.repeat(95);
  const cases = [
    ['first\nsecond', 'first'],
    ['\n   \n\t\n  second line  \nthird', '  second line  '],
    [`\n${long}`, 'é'.repeat(90)],
    ['\n \n', null],
    ['', null],
    [undefined, null],
  ];
  for (const [body, want] of cases) assert.equal(notePreview(body), want, JSON.stringify(body));
});

test('a document that reads again keeps its notes ahead of the ones made meanwhile', () => {
  const stored = [note('s1'), note('s2')];
  const session = [note('n1'), note('s2', { title: 'same id' })];
  assert.deepEqual(mergeRecovered(stored, session).map((n) => [n.id, n.title]), [['s1', ''], ['s2', ''], ['n1', '']]);
});

test('after one note changes, the list is the one visibleNotes gives, without sorting again', () => {
  const make = () => [
    note('a', { title: 'Alpha', updated: 5 }),
    note('b', { title: 'Beta boss', kind: 'quest', updated: 9 }),
    note('p', { title: 'Pinned', pinned: true, updated: 1 }),
    note('t1', { title: 'Tie', updated: 3 }),
    note('t2', { title: 'Tie', updated: 3 }),
    note('x', { title: 'No time', updated: 'never' }),
    note('y', { title: 'No time either' }),
  ];
  const cases = [
    // [note, change, kind filter, search]
    ['a', { updated: 20 }, 'all', ''],
    ['b', { updated: 20, pinned: true }, 'all', ''],
    ['p', { pinned: false }, 'all', ''],
    ['t2', { updated: 3, title: 'Tie again' }, 'all', ''],
    ['t1', { updated: 3 }, 'all', ''],
    ['x', { updated: 'still never' }, 'all', ''],
    ['y', { updated: 2 }, 'all', ''],
    ['b', { title: 'Beta', updated: 20 }, 'all', 'boss'],
    ['a', { title: 'Alpha boss', updated: 20 }, 'all', 'boss'],
    ['a', { kind: 'quest', updated: 20 }, 'quest', ''],
    ['b', { kind: 'build', updated: 20 }, 'quest', ''],
  ];
  for (const [id, change, kind, q] of cases) {
    const notes = make();
    const before = visibleNotes(notes, kind, q);
    const n = notes.find((x) => x.id === id);
    Object.assign(n, change);
    assert.deepEqual(placeChangedNote(before, notes, n, kind, q).map((x) => x.id),
      visibleNotes(notes, kind, q).map((x) => x.id), `${id} ${JSON.stringify(change)} ${kind} "${q}"`);
  }
});

test('the document text from the kept texts of the notes is the one written in full', () => {
  const notes = [note('a', { body: 'line "quoted"\n\u2028', extra: [1, { k: null }] }), note('b'), { id: 'c', zzz: true }];
  const cache = new WeakMap();
  assert.equal(cachedNotesDocText(notes, cache), notesDocText(notes));
  notes[1].title = 'changed';
  cache.delete(notes[1]);
  assert.equal(cachedNotesDocText(notes, cache), notesDocText(notes));
  assert.equal(cachedNotesDocText([], cache), notesDocText([]));
});
