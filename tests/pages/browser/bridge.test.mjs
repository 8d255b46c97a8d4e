import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, shutdown } from '../harness.mjs';

after(shutdown);

test('invoke resolves with the result or rejects with the error text; events reach listeners', async () => {
  const h = await openPage('/toast.html', {
    commands: { get_game_running: () => true, store_read: () => { throw 'too_large'; } },
  });
  const r = await h.page.evaluate(async () => {
    const b = await import('/assets/bridge.js');
    const seen = [];
    await b.listen('game-focus', (e) => seen.push(e.payload));
    const ok = await b.invoke('get_game_running');
    const err = await b.invoke('store_read', { name: 'notes' }).catch((e) => e);
    const unknown = await b.invoke('nope').catch((e) => e);
    window.__stubFire('game-focus', true);
    return { ok, err, unknown, seen };
  });
  assert.deepEqual(r, { ok: true, err: 'too_large', unknown: 'command nope not found', seen: [true] });
  assert.deepEqual(h.calls.filter((c) => c.name !== 'nope').map((c) => [c.name, c.args]),
    [['get_game_running', {}], ['store_read', { name: 'notes' }]]);
  await h.close();
});
