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
