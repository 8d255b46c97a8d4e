import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatPrice, formatChange, usablePoints, chartGeometry, nearestPoint } from '../../frontend/assets/main/currency-model.js';

test('prices: grouping from 1000, one decimal from 10, the given decimals from 0.01, two significant digits below', () => {
  const cases = [
    [[1234.6], '1,235'], [[12.34], '12.3'], [[0.12345], '0.12'], [[0.1235, 4], '0.1235'],
    [[0.004], '0.0040'], [[0.0000123], '0.000012'], [[0], '0.0'], [[0.00000012], '1.2e-7'],
    [[null], '—'], [[undefined], '—'], [[NaN], '—'], [[Infinity], '—'], [['x'], '—'],
  ];
  for (const [args, want] of cases) assert.equal(formatPrice(...args), want, String(args));
});

test('changes: a sign above zero, one decimal with a point, colour by direction', () => {
  assert.equal(formatChange(2.345), '<span class="cm-chg up">+2.3%</span>');
  assert.equal(formatChange(-1.04), '<span class="cm-chg down">-1.0%</span>');
  assert.equal(formatChange(0), '<span class="cm-chg">0.0%</span>');
  assert.equal(formatChange(null), '<span class="muted">—</span>');
});

test('chart: low and priceless points left out, a flat price widened, the floor at 0, the earlier point on a tie', () => {
  const pts = [{ hour: 0, ex: 50 }, { hour: 3600, ex: null }, { hour: 7200, ex: 80, low: true }, { hour: 10800, ex: 50 }];
  const usable = usablePoints(pts);
  assert.deepEqual(usable.map((p) => p.hour), [0, 10800]);
  const flat = chartGeometry(usable, 24);
  assert.deepEqual([flat.lo, flat.hi].map((v) => +v.toFixed(6)), [47, 53]);
  assert.equal(flat.line, 'M56.0,123.0L848.0,123.0');
  const near0 = chartGeometry([{ hour: 0, ex: 0.01 }, { hour: 1, ex: 10 }], 168);
  assert.equal(near0.lo, 0);
  assert.equal(near0.y(0), 232);
  assert.equal(nearestPoint(usable, 5400), 0);
  assert.equal(nearestPoint(usable, 5401), 1);
  assert.equal(nearestPoint([], 1), -1);
  // A history longer than one call takes as arguments.
  const long = Array.from({ length: 300000 }, (_, i) => ({ hour: 1000 + i, ex: i === 7 ? 1 : i === 9 ? 9 : 5 }));
  const g = chartGeometry(usablePoints(long), 720);
  assert.deepEqual([g.t0, g.t1, g.pts.length], [1000, 300999, 300000]);
  assert.deepEqual([g.lo, g.hi].map((v) => +v.toFixed(6)), [0.2, 9.8]);
});
