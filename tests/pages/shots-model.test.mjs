import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import {
  shotCountText, shotTitle, shotSubline, shotViewerTitle, renderShotCard,
} from '../../frontend/assets/main/shots-model.js';
import { translate, setLanguage } from '../../frontend/assets/icons.js';
import { htmlPayloads } from './xss-corpus.mjs';

setLanguage('en');
const t = (k, v) => translate(k, v);
const entry = (over = {}) => ({
  name: '2025-03-01_10-00-00', taken: '2025-03-01 10:00:00', bytes: 1000, zone: null, zone_level: null,
  char_name: null, char_class: null, char_level: null, width: 0, height: 0, ...over,
});

test('the count adds the picture sizes in MB with one decimal and is empty without pictures', () => {
  assert.equal(shotCountText([], t), '');
  const three = [entry({ bytes: 1048576 }), entry({ bytes: 524288 }), entry({ bytes: 524288 })];
  assert.equal(shotCountText(three, t), '3 images · 2.0 MB');
  assert.equal(shotCountText([entry({ bytes: 1 })], t), '1 image · 0.0 MB');
});

test('card title and line leave out unknown parts and levels of 0', () => {
  const cases = [
    [{}, 'Unknown zone', '2025-03-01 10:00:00'],
    [{ zone: 'The Riverbank', zone_level: 1 }, 'The Riverbank · Lv 1', '2025-03-01 10:00:00'],
    [{ zone: 'Clearfell', zone_level: 0 }, 'Clearfell', '2025-03-01 10:00:00'],
    [{ zone_level: 12 }, 'Lv 12', '2025-03-01 10:00:00'],
    [{ char_name: 'Şölen', char_level: 0 }, 'Unknown zone', '2025-03-01 10:00:00 · Şölen'],
    [{ char_name: 'Şölen', char_level: 37 }, 'Unknown zone', '2025-03-01 10:00:00 · Şölen (37)'],
    [{ char_level: 37 }, 'Unknown zone', '2025-03-01 10:00:00'],
  ];
  for (const [over, title, line] of cases) {
    assert.equal(shotTitle(entry(over), t), title, JSON.stringify(over));
    assert.equal(shotSubline(entry(over)), line, JSON.stringify(over));
  }
  assert.equal(shotViewerTitle(entry({ zone: 'Clearfell' }), 'x'), 'Clearfell · 2025-03-01 10:00:00');
  assert.equal(shotViewerTitle(undefined, '7'), '7');
});

test('sidecar texts from the game log stay text inside the card', () => {
  const { document } = new JSDOM('<div id="g"></div>').window;
  for (const payload of htmlPayloads) {
    const e = entry({ zone: payload, char_name: payload, name: '1' });
    const g = document.getElementById('g');
    g.innerHTML = renderShotCard(e, null, t);
    assert.equal(g.querySelectorAll('script, [onerror], [onload], iframe, svg image').length, 0, payload);
    // The parser drops NUL characters; every other one comes back as typed.
    const shown = payload.replace(/\0/g, '');
    assert.equal(g.querySelector('.shot-title').textContent, shown);
    assert.equal(g.querySelector('.shot-sub').textContent, `2025-03-01 10:00:00 · ${shown}`);
  }
});

test('a card carries its name, the cached thumbnail and the three actions', () => {
  const { document } = new JSDOM('<div id="g"></div>').window;
  const g = document.getElementById('g');
  g.innerHTML = renderShotCard(entry(), 'data:image/png;base64,AAAA', t);
  assert.equal(g.querySelector('.shot-card').dataset.name, '2025-03-01_10-00-00');
  const img = g.querySelector('[data-act="view"] img');
  assert.equal(img.getAttribute('data-thumb'), '2025-03-01_10-00-00');
  assert.equal(img.getAttribute('alt'), '');
  assert.equal(img.getAttribute('src'), 'data:image/png;base64,AAAA');
  assert.deepEqual([...g.querySelectorAll('.shot-acts [data-act]')].map((b) => [b.dataset.act, b.title]),
    [['copy', 'Copy'], ['open', 'Open'], ['delete', 'Delete']]);
  assert.ok(g.querySelector('[data-act="delete"]').classList.contains('danger'));
  g.innerHTML = renderShotCard(entry(), undefined, t);
  assert.equal(g.querySelector('img').hasAttribute('src'), false);
});
