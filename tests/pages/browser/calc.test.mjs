import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { openPage, shutdown } from '../harness.mjs';

// The web service's rates answer; each test sets what it gives.
let serviceRates = {};
const service = http.createServer((req, res) => {
  res.writeHead(200, { 'content-type': 'application/json', 'access-control-allow-origin': '*' });
  res.end(JSON.stringify(req.url.startsWith('/v1/currency/rates') ? serviceRates : {}));
});
await new Promise((r) => service.listen(0, '127.0.0.1', r));
after(async () => {
  service.close();
  await shutdown();
});

const me = { zone: null, zone_level: null, zone_name: null, char_name: 'Zuzu', char_class: 'Monk', char_level: 30, log_path: '/c' };

async function open({ nativeRates = () => null, storage = {} } = {}) {
  const h = await openPage('/index.html', {
    commands: { start_watch: () => me, currency_rates: (a) => nativeRates(a), store_read: () => null, store_write: () => null },
    storage: { lang: 'en', apiUrl: `http://127.0.0.1:${service.address().port}`, ...storage },
  });
  await h.page.waitForFunction(() => document.getElementById('h-name').textContent === 'Zuzu');
  return { h, page: h.page };
}

const texts = (page, ids) => page.evaluate((list) => list.map((id) => document.getElementById(id).textContent), ids);
const calcState = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('calc')));
const dps = ['cd-pdps', 'cd-edps', 'cd-cdps', 'cd-total'];

test('weapon damage: typed values compute, are remembered, and come back after a restart', async () => {
  const { h, page } = await open();
  await page.click('.nav[data-page="calc"]');
  assert.deepEqual(await texts(page, dps), ['—', '—', '—', '—']);
  await page.fill('#cd-phys', '45-89');
  await page.fill('#cd-ele', '10-20, 5-50');
  assert.deepEqual(await texts(page, dps), ['—', '—', '—', '—'], 'no attack speed yet');
  await page.fill('#cd-aps', '1,2');
  assert.deepEqual(await texts(page, dps), ['80.4', '51', '—', '131.4']);
  await page.fill('#cr-fire', '90');
  await page.fill('#cr-penalty', '10');
  await page.fill('#cc-amount', '3');
  await page.selectOption('#cc-from', 'exalted');
  assert.deepEqual(await calcState(page), {
    'cd-phys': '45-89', 'cd-ele': '10-20, 5-50', 'cd-aps': '1,2', 'cr-fire': '90', 'cr-penalty': '10', 'cc-amount': '3', 'cc-from': 'exalted',
  });

  await page.reload();
  await page.waitForFunction(() => document.getElementById('h-name').textContent === 'Zuzu');
  await page.click('.nav[data-page="calc"]');
  assert.deepEqual(await page.evaluate(() => ['cd-phys', 'cd-ele', 'cd-chaos', 'cd-aps', 'cr-fire', 'cr-penalty', 'cr-cold-max', 'cc-amount', 'cc-from']
    .map((id) => document.getElementById(id).value)), ['45-89', '10-20, 5-50', '', '1,2', '90', '10', '75', '3', 'exalted']);
  assert.deepEqual(await texts(page, [...dps, 'cr-fire-out', 'cr-fire-diff']), ['80.4', '51', '—', '131.4', '75%', '5 over cap']);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a stored state that is not a usable object leaves the markup defaults', async () => {
  for (const calc of ['not json', '[1,2]', 'null', '{"cc-from":"mirror","cd-phys":{"x":1}}']) {
    const { h, page } = await open({ storage: { calc } });
    await page.click('.nav[data-page="calc"]');
    assert.deepEqual(await page.evaluate(() => ['cd-phys', 'cr-penalty', 'cr-fire-max', 'cc-amount', 'cc-from']
      .map((id) => document.getElementById(id).value)), ['', '0', '75', '1', 'divine'], calc);
    assert.deepEqual(h.errors, [], calc);
    await h.close();
  }
});

test('pasted item text fills the fields; text without damage lines changes nothing; Clear empties', async () => {
  const { h, page } = await open();
  await page.click('.nav[data-page="calc"]');
  await page.fill('#cd-ele', '1-99');
  const item = 'Item Class: Quarterstaves\r\nPhysical Damage: 40-80 (augmented)\r\nAttacks per Second: 1.40 (augmented)\r\n';
  await page.fill('#cd-paste', item);
  assert.equal(await page.textContent('#cd-msg'), 'Damage lines filled in.');
  assert.deepEqual(await page.evaluate(() => ['cd-phys', 'cd-ele', 'cd-chaos', 'cd-aps'].map((id) => document.getElementById(id).value)),
    ['40-80', '', '', '1.40'], 'an elemental value typed before is cleared');
  assert.deepEqual(await texts(page, dps), ['84', '—', '—', '84']);
  const stored = await calcState(page);
  assert.deepEqual([stored['cd-phys'], stored['cd-ele'], stored['cd-aps']], ['40-80', '', '1.40']);
  assert.equal('cd-paste' in stored, false, 'the pasted text is never stored');

  await page.fill('#cd-paste', '');
  assert.equal(await page.textContent('#cd-msg'), 'No damage lines found in the text.');
  assert.equal(await page.inputValue('#cd-phys'), '40-80');

  await page.fill('#cd-paste', item);
  await page.click('#cd-clear');
  assert.deepEqual(await page.evaluate(() => ['cd-paste', 'cd-phys', 'cd-aps'].map((id) => document.getElementById(id).value)), ['', '', '']);
  assert.equal(await page.textContent('#cd-msg'), '');
  assert.deepEqual(await texts(page, dps), ['—', '—', '—', '—']);
  const after = await calcState(page);
  assert.equal(['cd-phys', 'cd-ele', 'cd-chaos', 'cd-aps'].some((k) => k in after), false);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('resistance rows show the effective value and how far it lies from the cap', async () => {
  const { h, page } = await open();
  await page.click('.nav[data-page="calc"]');
  await page.fill('#cr-penalty', '10');
  await page.fill('#cr-fire', '90');
  await page.fill('#cr-cold', '60');
  await page.fill('#cr-lightning', '85');
  await page.fill('#cr-chaos-max', '0');
  await page.fill('#cr-chaos', '70');
  const row = (r) => page.evaluate((n) => {
    const d = document.getElementById(`cr-${n}-diff`);
    return [document.getElementById(`cr-${n}-out`).textContent, d.textContent, d.className];
  }, r);
  assert.deepEqual(await row('fire'), ['75%', '5 over cap', 'cr-diff good']);
  assert.deepEqual(await row('cold'), ['50%', '25 missing', 'cr-diff bad']);
  assert.deepEqual(await row('lightning'), ['75%', 'Exactly capped', 'cr-diff good']);
  assert.deepEqual(await row('chaos'), ['60%', '15 missing', 'cr-diff bad'], 'a cap of 0 counts as 75');
  await page.fill('#cr-cold', '');
  assert.deepEqual(await row('cold'), ['—', '', 'cr-diff']);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('the converter waits for rates, takes them from the service or the native snapshot, and keeps them on failure', async () => {
  serviceRates = {};
  let native = () => ({ league: '<b>Dawn</b>', hour: 1767268800, exalted: 300, chaos: 600 });
  const { h, page } = await open({ nativeRates: () => native() });
  const rows = () => page.$$eval('#cc-out .cc-row', (els) => els.map((e) => [e.querySelector('.cc-name').textContent, e.querySelector('.cc-val').textContent]));
  // Not entered yet: no rates, so even Divine to Exalted has no figure.
  assert.deepEqual(await rows(), [['Exalted Orb', '—'], ['Chaos Orb', '—']]);
  assert.equal(await page.textContent('#cc-src'), 'Could not get rate data.');

  await page.click('.nav[data-page="calc"]');
  await page.waitForFunction(() => document.querySelector('#cc-out .cc-val').textContent !== '—');
  assert.deepEqual(await rows(), [['Exalted Orb', '300'], ['Chaos Orb', '600']]);
  assert.match(await page.textContent('#cc-src'), /^Currency Exchange · <b>Dawn<\/b> · average rate traded in the .+ hour$/);
  assert.equal(await page.$$eval('#cc-src b', (e) => e.length), 0, 'the league reaches the page as text');
  const asked = h.calls.filter((c) => c.name === 'currency_rates');
  assert.deepEqual(asked[asked.length - 1].args, { league: '' });
  await page.selectOption('#cc-from', 'exalted');
  assert.deepEqual(await rows(), [['Divine Orb', '0'], ['Chaos Orb', '2']]);

  // Both sources failing: the previous rates stay.
  native = () => { throw 'network: down'; };
  await page.click('.nav[data-page="home"]');
  await page.click('.nav[data-page="calc"]');
  await page.waitForTimeout(300);
  assert.deepEqual(await rows(), [['Divine Orb', '0'], ['Chaos Orb', '2']]);

  // The service's answer wins when it has an Exalted rate.
  serviceRates = { league: 'Standard', hour: 1767268800, exalted: 100, chaos: 50 };
  await page.fill('#cc-amount', '10');
  await page.click('.nav[data-page="home"]');
  await page.click('.nav[data-page="calc"]');
  await page.waitForFunction(() => document.querySelector('#cc-out .cc-val').textContent === '0.1');
  assert.deepEqual(await rows(), [['Divine Orb', '0.1'], ['Chaos Orb', '5']]);
  assert.deepEqual(h.errors, []);
  await h.close();
});
