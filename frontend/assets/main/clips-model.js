// The clips page's and the replay panel's pure part: lengths, the count
// line, a card's markup, the hint and the panel's status. `t(key, values)`
// is the translation.
import { escapeHtml } from '../html.js';
import { fileErrorText } from './util.js';
import { iconSvg, assetUrl } from '../icons.js';

const MB = 1048576;

// Whole seconds (halves up) as m:ss: 0:04, 1:58, 2:00.
export function formatClipLength(seconds) {
  const s = Math.floor((Number(seconds) || 0) + 0.5);
  const whole = Math.max(0, s);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

// "3 clips · 2.0 MB"; empty for an empty list.
export function clipCountText(list, t) {
  if (!list.length) return '';
  const bytes = list.reduce((sum, e) => sum + (Number(e.bytes) || 0), 0);
  return t(list.length === 1 ? 'clipCountOne' : 'clipCount', { n: list.length, size: `${(bytes / MB).toFixed(1)} MB` });
}

const known = (v) => typeof v === 'string' && v !== '';

export function clipTitle(e, t) {
  return known(e.zone) ? e.zone : t('shotNoZone');
}

// When it was taken, by whom, and how big it is.
export function clipSubline(e) {
  let s = String(e.taken ?? '');
  if (known(e.char_name)) {
    s += ` · ${e.char_name}`;
    if (Number.isInteger(e.char_level) && e.char_level !== 0) s += ` (${e.char_level})`;
  }
  return `${s} · ${((Number(e.bytes) || 0) / MB).toFixed(1)} MB`;
}

export function clipViewerTitle(e) {
  return `${known(e.zone) ? e.zone : ''} · ${e.taken ?? ''} · ${formatClipLength(e.seconds)}`;
}

function actButton(act, tip, icon, t, cls = '') {
  return `<button type="button" class="btn sm${cls}" data-act="${act}" title="${escapeHtml(t(tip))}">` +
    `${iconSvg(icon, 14)}</button>`;
}

// One card: a silent preview frame at one second, the length over it.
// `lazy` leaves the preview's address in data-src, for the page to load
// while the card is in view.
export function renderClipCard(e, t, { lazy = false } = {}) {
  const name = escapeHtml(e.name);
  const title = escapeHtml(clipTitle(e, t));
  // A clip the native side would not open plays nothing: no preview.
  const bad = typeof e.error === 'string';
  const src = bad ? '' : ` ${lazy ? 'data-src' : 'src'}="${escapeHtml(`${assetUrl(e.path)}#t=1`)}"`;
  return `<div class="shot-card clip-card" data-name="${name}">` +
    `<button type="button" class="shot-pic clip-pic" data-act="view">` +
    `<video${src} preload="metadata" muted></video>` +
    `<span class="clip-len">${iconSvg('play', 12)}${escapeHtml(formatClipLength(e.seconds))}</span></button>` +
    '<div class="shot-body">' +
    `<div class="shot-title" title="${title}">${title}</div>` +
    `<div class="muted shot-sub">${escapeHtml(clipSubline(e))}</div>` +
    (bad ? `<div class="shot-sub file-error">${escapeHtml(fileErrorText(e.error, t))}</div>` : '') +
    '<div class="shot-acts">' +
    actButton('open', 'shotOpen', 'globe', t) +
    actButton('delete', 'shotDelete', 'trash', t, ' danger') +
    '</div></div></div>';
}

// `where`: the clip key `k` and the clips folder `d`.
export function clipHint(settings, t, where = {}) {
  if (settings && settings.enabled === true) return t('clipHintOn', { n: settings.seconds, ...where });
  return t('clipHintOff');
}

// The panel's status line: its text key and whether it shows the red dot.
export function replayStatus(settings, recording) {
  if (!settings || settings.enabled !== true) return { key: 'replayStatusOff', rec: false };
  return recording ? { key: 'replayStatusRec', rec: true } : { key: 'replayStatusIdle', rec: false };
}

// The settings to send when one field changes: always all five.
export function changedSettings(settings, field, value) {
  const { enabled, seconds, fps, quality, audio } = settings;
  return { enabled, seconds, fps, quality, audio, [field]: value };
}

// A decoded video frame made small, as RGBA pixels of outW × outH: each
// output pixel is the mean of the luma under it and the chroma at its
// middle. `data` holds the frame's visible part as the browser copies it
// out (`layout`: each plane's offset and stride) in `format`, `width` ×
// `height` pixels; `colorSpace` its matrix and range. Answers null for a
// format it does not know.
const MATRICES = {
  bt709: [1.5748, 0.1873, 0.4681, 1.8556],
  smpte170m: [1.402, 0.344136, 0.714136, 1.772],
  bt470bg: [1.402, 0.344136, 0.714136, 1.772],
  'bt2020-ncl': [1.4746, 0.16455, 0.57135, 1.8814],
};
export function smallFrame(data, layout, format, width, height, colorSpace, outW, outH) {
  const yuv = { I420: 3, I420A: 3, NV12: 2 }[format];
  const rgb = { RGBA: [0, 1, 2], RGBX: [0, 1, 2], BGRA: [2, 1, 0], BGRX: [2, 1, 0] }[format];
  if ((!yuv && !rgb) || !(width > 0 && height > 0 && outW > 0 && outH > 0) || !Array.isArray(layout)) return null;
  const out = new Uint8ClampedArray(outW * outH * 4);
  const full = colorSpace?.fullRange === true;
  const m = MATRICES[colorSpace?.matrix] || (height >= 720 ? MATRICES.bt709 : MATRICES.smpte170m);
  for (let y = 0; y < outH; y++) {
    const y0 = Math.floor((y * height) / outH);
    const y1 = Math.max(y0 + 1, Math.floor(((y + 1) * height) / outH));
    for (let x = 0; x < outW; x++) {
      const x0 = Math.floor((x * width) / outW);
      const x1 = Math.max(x0 + 1, Math.floor(((x + 1) * width) / outW));
      const cx = (x0 + x1) >> 1;
      const cy = (y0 + y1) >> 1;
      const o = (y * outW + x) * 4;
      if (rgb) {
        const p = layout[0].offset + cy * layout[0].stride + cx * 4;
        out[o] = data[p + rgb[0]];
        out[o + 1] = data[p + rgb[1]];
        out[o + 2] = data[p + rgb[2]];
        out[o + 3] = 255;
        continue;
      }
      let sum = 0;
      for (let sy = y0; sy < y1; sy++) {
        const row = layout[0].offset + sy * layout[0].stride;
        for (let sx = x0; sx < x1; sx++) sum += data[row + sx];
      }
      let l = sum / ((y1 - y0) * (x1 - x0));
      let u;
      let v;
      if (yuv === 3) {
        u = data[layout[1].offset + (cy >> 1) * layout[1].stride + (cx >> 1)];
        v = data[layout[2].offset + (cy >> 1) * layout[2].stride + (cx >> 1)];
      } else {
        const p = layout[1].offset + (cy >> 1) * layout[1].stride + (cx >> 1) * 2;
        u = data[p];
        v = data[p + 1];
      }
      u -= 128;
      v -= 128;
      if (!full) {
        l = ((l - 16) * 255) / 219;
        u = (u * 255) / 224;
        v = (v * 255) / 224;
      }
      out[o] = l + m[0] * v;
      out[o + 1] = l - m[1] * u - m[2] * v;
      out[o + 2] = l + m[3] * u;
      out[o + 3] = 255;
    }
  }
  return out;
}
