import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createUpdateFlow, FOCUS_AFTER_MS } from '../../frontend/assets/main/update-model.js';

const translate = (key, p = {}) => `${key}:${Object.values(p).join(',')}`;

function harness({ check, install, restart = async () => {} }) {
  let now = 1_000_000;
  const shown = [];
  const busy = [];
  const flow = createUpdateFlow({
    check, install, restart, translate, now: () => now,
    view: { announce: (t) => shown.push(['announce', t]), text: (t) => shown.push(['text', t]), busy: (b) => busy.push(b) },
  });
  return { flow, shown, busy, advance: (ms) => { now += ms; } };
}

test('a found update is announced; a failed check changes nothing', async () => {
  let answer = { version: '0.2.0' };
  const h = harness({ check: async () => { if (answer instanceof Error) throw answer; return answer; }, install: async () => {} });
  await h.flow.checkForUpdate();
  assert.deepEqual(h.shown, [['announce', 'updateAvailable:0.2.0']]);
  answer = new Error('offline');
  await h.flow.checkForUpdate();
  assert.equal(h.flow.state.pending.version, '0.2.0');
  assert.equal(h.shown.length, 1);
});

test('focus checks again only more than 60 s after the last check began', async () => {
  let checks = 0;
  const h = harness({ check: async () => { checks += 1; return null; }, install: async () => {} });
  await h.flow.checkForUpdate();
  h.advance(30_000);
  h.flow.onFocus();
  assert.equal(checks, 1);
  h.advance(FOCUS_AFTER_MS - 30_000);
  h.flow.onFocus();
  assert.equal(checks, 1, 'exactly 60 s is not more than 60 s');
  h.advance(1_000);
  h.flow.onFocus();
  assert.equal(checks, 2);
});

test('install shows whole percentages, restarts, and no check runs meanwhile', async () => {
  let checks = 0;
  let restarted = 0;
  let release;
  const h = harness({
    check: async () => { checks += 1; return { version: '0.2.0' }; },
    install: (u, on) => new Promise((res) => {
      on({ event: 'Started', data: { contentLength: 3000 } });
      for (const n of [1000, 1, 999, 1000]) on({ event: 'Progress', data: { chunkLength: n } });
      on({ event: 'Finished', data: {} });
      release = res;
    }),
    restart: async () => { restarted += 1; },
  });
  await h.flow.checkForUpdate();
  const done = h.flow.installUpdate();
  h.flow.installUpdate(); // a second click while installing does nothing
  await h.flow.checkForUpdate();
  assert.equal(checks, 1);
  release();
  await done;
  assert.deepEqual(h.shown.slice(1).map((s) => s[1]), ['updating:33', 'updating:33', 'updating:67', 'updating:100']);
  assert.equal(restarted, 1);
  assert.deepEqual(h.busy, [true]);
});

test('without a size the announcement stays; a failure shows its text and allows a retry', async () => {
  let fail = true;
  const h = harness({
    check: async () => ({ version: '0.2.0' }),
    install: async (u, on) => {
      on({ event: 'Started', data: {} });
      on({ event: 'Progress', data: { chunkLength: 10 } });
      if (fail) throw 'signature check failed: signature does not match';
    },
  });
  await h.flow.installUpdate(); // nothing pending yet
  assert.deepEqual(h.busy, []);
  await h.flow.checkForUpdate();
  await h.flow.installUpdate();
  assert.deepEqual(h.shown, [['announce', 'updateAvailable:0.2.0'],
    ['text', 'updateFailed:signature check failed: signature does not match']]);
  assert.deepEqual(h.busy, [true, false]);
  assert.equal(h.flow.state.installing, false);
  fail = false;
  await h.flow.installUpdate();
  assert.deepEqual(h.busy, [true, false, true]);
});
