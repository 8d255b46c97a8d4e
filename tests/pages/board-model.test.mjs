import { test } from 'node:test';
import assert from 'node:assert/strict';
import { listingActions, requestActions, offersTemplates, newListingBody, listingFilter, boardLeague, whisperLine } from '../../frontend/assets/main/board-model.js';

test('listing buttons: own ones bump and delete; others by kind and character name, only with the me record', () => {
  const me = { id: 1 };
  const other = (kind, characterName) => ({ kind, owner: { id: 2, characterName } });
  const cases = [
    [other('service', 'Ana'), me, false, ['request', 'whisper']],
    [other('service', ''), me, false, ['request']],
    [other('wtb', ''), me, false, []],
    [other('wts', 'Ana'), me, false, ['whisper']],
    [other('service', 'Ana'), null, false, []],
    [{ kind: 'service', owner: { id: 1, characterName: 'Me' } }, me, false, []],
    [{ kind: 'wtb', owner: { id: 1 } }, me, true, ['bump', 'delete']],
  ];
  for (const [l, who, own, want] of cases) assert.deepEqual(listingActions(l, who, own), want, JSON.stringify([l, own]));
});

test('request buttons follow the state, the side and canVouch alone', () => {
  const cases = [
    [{ status: 'pending' }, 'incoming', ['accept', 'decline']],
    [{ status: 'pending' }, 'outgoing', ['cancel']],
    [{ status: 'accepted' }, 'incoming', ['complete']],
    [{ status: 'accepted' }, 'outgoing', ['complete', 'cancel']],
    [{ status: 'declined' }, 'outgoing', []],
    [{ status: 'completed', canVouch: true }, 'incoming', ['vouch_up', 'vouch_down']],
    [{ status: 'pending', canVouch: true }, 'incoming', ['accept', 'decline', 'vouch_up', 'vouch_down']],
  ];
  for (const [r, role, want] of cases) assert.deepEqual(requestActions(r, role), want, JSON.stringify([r, role]));
  assert.equal(offersTemplates({ status: 'accepted', other: { characterName: 'A' } }), true);
  assert.equal(offersTemplates({ status: 'accepted', other: { characterName: '' } }), false);
  assert.equal(offersTemplates({ status: 'pending', other: { characterName: 'A' } }), false);
});

test('a new listing\'s body and a browse filter', () => {
  const form = { kind: 'wts', category: 'crafting', title: ' T ', description: ' d ', amount: '', currency: 'chaos' };
  assert.deepEqual(newListingBody(form, 'Dawn'), { kind: 'wts', category: null, league: 'Dawn', title: 'T', description: 'd', priceAmount: null, priceCurrency: null });
  assert.deepEqual(newListingBody({ ...form, kind: 'service', amount: ' 0 ' }, 'Dawn'),
    { kind: 'service', category: 'crafting', league: 'Dawn', title: 'T', description: 'd', priceAmount: 0, priceCurrency: 'chaos' });
  assert.deepEqual(listingFilter({ tab: 'wtb', category: 'leveling', league: 'L', online: false, q: '  ' }),
    { kind: 'wtb', category: undefined, league: 'L', online: undefined, q: undefined, pageSize: 50 });
  assert.deepEqual(listingFilter({ tab: 'service', category: 'leveling', league: 'L', online: true, q: ' a b ' }),
    { kind: 'service', category: 'leveling', league: 'L', online: true, q: 'a b', pageSize: 50 });
  const store = (v) => ({ getItem: () => v });
  assert.equal(boardLeague(store(null)), 'Standard');
  assert.equal(boardLeague(store('')), 'Standard');
  assert.equal(boardLeague(store('Dawn')), 'Dawn');
  assert.equal(whisperLine('Ana', 'Done, thanks!'), '@Ana Done, thanks!');
  // A listing title from another player cannot start a second chat line; a
  // name the chat would not take as one character's is refused.
  assert.equal(whisperLine('Ana', 'About "Carry\n/kick Bob\u2028"'), '@Ana About "Carry/kick Bob"');
  for (const name of ['An a', 'A\u202Ena', '', 'A/b', 'A@b', null]) assert.equal(whisperLine(name, 'hi'), null, String(name));
});
