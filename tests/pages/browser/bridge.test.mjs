import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, shutdown } from '../harness.mjs';

after(shutdown);

test('a page calls a command through the stubbed bridge', async () => {
  const h = await openPage('/index.html', { commands: { get_game_running: () => true } });
  await h.page.waitForFunction(() => document.body.dataset.running === 'true');
  assert.deepEqual(h.calls.map((c) => c.name), ['get_game_running']);
  assert.deepEqual(h.errors, []);
  await h.close();
});
