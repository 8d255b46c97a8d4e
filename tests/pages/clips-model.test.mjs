import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import {
  formatClipLength, clipCountText, clipSubline, clipTitle, clipViewerTitle, renderClipCard, clipHint, replayStatus,
  changedSettings,
} from '../../frontend/assets/main/clips-model.js';
import { assetUrl } from '../../frontend/assets/bridge.js';
import { translate, setLanguage } from '../../frontend/assets/icons.js';
import { htmlPayloads } from './xss-corpus.mjs';

setLanguage('en');
const t = (k, v) => translate(k, v);
const entry = (over = {}) => ({
  name: '2025-03-01_10-00-00', taken: '2025-03-01 10:00:00', path: '/home/p/Videos/Morvi Overlay/2025-03-01_10-00-00.mp4',
  bytes: 1048576, zone: null, char_name: null, char_level: null, seconds: 0, ...over,
});

test('lengths are whole seconds, halves up, as m:ss', () => {
  for (const [s, want] of [[4.2, '0:04'], [59.5, '1:00'], [119.6, '2:00'], [0, '0:00'], [89.5, '1:30'], [null, '0:00']]) {
    assert.equal(formatClipLength(s), want, String(s));
  }
});

test('the count adds the sizes in MB and is empty without clips', () => {
  assert.equal(clipCountText([], t), '');
  const three = [entry(), entry({ bytes: 524288 }), entry({ bytes: 524288 })];
  assert.equal(clipCountText(three, t), '3 clips · 2.0 MB');
  assert.equal(clipCountText(three.slice(0, 1), t), `1 clip · ${(three[0].bytes / 1048576).toFixed(1)} MB`);
});

test('a card leaves out unknown parts and a level of 0', () => {
  const cases = [
    [{}, 'Unknown zone', '2025-03-01 10:00:00 · 1.0 MB'],
    [{ zone: 'Clearfell', char_name: 'Ann', char_level: 0 }, 'Clearfell', '2025-03-01 10:00:00 · Ann · 1.0 MB'],
    [{ zone: '', char_name: '', char_level: 12 }, 'Unknown zone', '2025-03-01 10:00:00 · 1.0 MB'],
    [{ char_name: 'Şölen', char_level: 41 }, 'Unknown zone', '2025-03-01 10:00:00 · Şölen (41) · 1.0 MB'],
  ];
  for (const [over, title, sub] of cases) {
    assert.equal(clipTitle(entry(over), t), title);
    assert.equal(clipSubline(entry(over)), sub);
  }
  assert.equal(clipViewerTitle(entry({ zone: 'Ogham', seconds: 29.5 })), 'Ogham · 2025-03-01 10:00:00 · 0:30');
});

test('the preview plays from the asset address at one second, muted, and outside text stays text', () => {
  const dom = new JSDOM('<div id="g"></div>');
  const g = dom.window.document.getElementById('g');
  g.innerHTML = renderClipCard(entry({ seconds: 4.2 }), t);
  const video = g.querySelector('video');
  assert.equal(video.getAttribute('src'), 'morvi://asset/home/p/Videos/Morvi%20Overlay/2025-03-01_10-00-00.mp4#t=1');
  assert.equal(video.getAttribute('preload'), 'metadata');
  assert.ok(video.hasAttribute('muted'));
  assert.equal(g.querySelector('.clip-len').textContent, '0:04');
  assert.deepEqual([...g.querySelectorAll('[data-act]')].map((b) => b.dataset.act), ['view', 'open', 'delete']);
  for (const p of htmlPayloads) {
    g.innerHTML = renderClipCard(entry({ zone: p, char_name: p, name: p, path: `/x/${p}.mp4` }), t);
    assert.equal(g.querySelectorAll('script, img, svg[onload], iframe').length, 0, p);
    if (p.includes('\0')) continue;  // the HTML parser itself drops NUL
    assert.equal(g.querySelector('.shot-title').textContent, p);
    assert.equal(g.querySelector('.shot-card').dataset.name, p);
  }
});

test('asset addresses keep every path character as it is', () => {
  assert.equal(assetUrl('/a b/#c?.mp4'), 'morvi://asset/a%20b/%23c%3F.mp4');
  assert.equal(decodeURIComponent(assetUrl('/ü/%41.mp4').slice('morvi://asset'.length)), '/ü/%41.mp4');
});

test('the hint and the status follow the settings and the recorder', () => {
  assert.equal(clipHint(null, t), translate('clipHintOff'));
  assert.equal(clipHint({ enabled: false, seconds: 45 }, t), translate('clipHintOff'));
  assert.equal(clipHint({ enabled: true, seconds: 45 }, t, { k: 'Alt+9', d: '~/Videolar/Morvi Overlay' }),
    translate('clipHintOn', { n: 45, k: 'Alt+9', d: '~/Videolar/Morvi Overlay' }));
  assert.match(clipHint({ enabled: true, seconds: 45 }, t, { k: 'Alt+9', d: '~/Videolar/Morvi Overlay' }),
    /^Press Alt\+9 in game: the last 45 seconds are saved to ~\/Videolar\/Morvi Overlay\./);
  assert.deepEqual(replayStatus(null, true), { key: 'replayStatusOff', rec: false });
  assert.deepEqual(replayStatus({ enabled: false }, true), { key: 'replayStatusOff', rec: false });
  assert.deepEqual(replayStatus({ enabled: true }, false), { key: 'replayStatusIdle', rec: false });
  assert.deepEqual(replayStatus({ enabled: true }, true), { key: 'replayStatusRec', rec: true });
  const s = { enabled: true, seconds: 120, fps: 60, quality: 'medium', audio: true, extra: 1 };
  assert.deepEqual(changedSettings(s, 'seconds', 45), { enabled: true, seconds: 45, fps: 60, quality: 'medium', audio: true });
});
