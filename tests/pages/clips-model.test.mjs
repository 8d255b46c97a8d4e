import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import {
  formatClipLength, clipCountText, clipSubline, clipTitle, clipViewerTitle, renderClipCard, clipHint, replayStatus,
  changedSettings, smallFrame,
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

// A 4 × 2 frame of two halves, I420 with padded strides or NV12, limited range.
function halves(format, left, right) {
  const [w, h] = [4, 2];
  const yStride = 6;
  const cStride = format === 'NV12' ? 6 : 3;
  const ySize = yStride * h;
  const data = new Uint8Array(ySize + cStride * 2 + 8).fill(77);
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) data[y * yStride + x] = (x < 2 ? left : right)[0];
  const layout = [{ offset: 0, stride: yStride }];
  if (format === 'NV12') {
    layout.push({ offset: ySize, stride: cStride });
    for (let x = 0; x < 2; x++) data.set([(x ? right : left)[1], (x ? right : left)[2]], ySize + x * 2);
  } else {
    layout.push({ offset: ySize, stride: cStride }, { offset: ySize + cStride, stride: cStride });
    for (let x = 0; x < 2; x++) {
      data[ySize + x] = (x ? right : left)[1];
      data[ySize + cStride + x] = (x ? right : left)[2];
    }
  }
  return { data, layout, w, h };
}
const near = (got, want, what) => want.forEach((c, i) => assert.ok(Math.abs(got[i] - c) <= 3, `${what}: ${[...got]} for ${want}`));

test('a decoded frame made small: luma averaged, chroma by its matrix and range, strides kept', () => {
  // Limited-range white and BT.709 red (Y 63, Cb 102, Cr 240).
  for (const format of ['I420', 'NV12']) {
    const f = halves(format, [235, 128, 128], [63, 102, 240]);
    const px = smallFrame(f.data, f.layout, format, f.w, f.h, { matrix: 'bt709', fullRange: false }, 2, 1);
    near(px.slice(0, 4), [255, 255, 255, 255], `${format} white`);
    near(px.slice(4, 8), [255, 0, 0, 255], `${format} red`);
  }
  // Luma under one output pixel is averaged: black and white make grey.
  const f = halves('I420', [16, 128, 128], [235, 128, 128]);
  near(smallFrame(f.data, f.layout, 'I420', f.w, f.h, { matrix: 'bt709' }, 1, 1), [128, 128, 128, 255], 'mean');
  // Full range takes the values as they are; BT.601 red (Y 76, Cb 85, Cr 255 at full range).
  const g = halves('I420', [76, 85, 255], [76, 85, 255]);
  near(smallFrame(g.data, g.layout, 'I420', g.w, g.h, { matrix: 'smpte170m', fullRange: true }, 1, 1), [255, 0, 0, 255], 'full 601');
  // Pixels in blue-green-red order are put in order.
  const bgrx = new Uint8Array([10, 20, 30, 0, 10, 20, 30, 0]);
  assert.deepEqual([...smallFrame(bgrx, [{ offset: 0, stride: 8 }], 'BGRX', 2, 1, null, 1, 1)], [30, 20, 10, 255]);
  for (const bad of ['I444P10', null, 'NV12A']) assert.equal(smallFrame(f.data, f.layout, bad, f.w, f.h, null, 1, 1), null, String(bad));
  assert.equal(smallFrame(f.data, f.layout, 'I420', 0, 2, null, 1, 1), null);
});
