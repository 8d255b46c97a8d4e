// The screenshots page's pure part: the count line, a card's texts and
// markup, and the viewer's title. `t(key, values)` is the translation.
import { escapeHtml } from '../html.js';
import { fileErrorText } from './util.js';
import { iconSvg } from '../icons.js';

const MB = 1048576;

// "3 images · 2.0 MB"; empty for an empty list.
export function shotCountText(list, t) {
  if (!list.length) return '';
  const bytes = list.reduce((sum, e) => sum + (Number(e.bytes) || 0), 0);
  return t(list.length === 1 ? 'shotCountOne' : 'shotCount', { n: list.length, size: `${(bytes / MB).toFixed(1)} MB` });
}

const known = (v) => typeof v === 'string' && v !== '';
const level = (v) => Number.isInteger(v) && v > 0;

// The zone and its level, else the "unknown zone" text.
export function shotTitle(e, t) {
  const parts = [];
  if (known(e.zone)) parts.push(e.zone);
  if (level(e.zone_level)) parts.push(`${t('levelShort')} ${e.zone_level}`);
  return parts.length ? parts.join(' · ') : t('shotNoZone');
}

// When it was taken, and by whom.
export function shotSubline(e) {
  let s = String(e.taken ?? '');
  if (known(e.char_name)) {
    s += ` · ${e.char_name}`;
    if (level(e.char_level)) s += ` (${e.char_level})`;
  }
  return s;
}

export function shotViewerTitle(e, name) {
  if (!e) return name;
  return `${known(e.zone) ? e.zone : ''} · ${e.taken ?? ''}`;
}

function actButton(act, tip, icon, t, cls = '') {
  return `<button type="button" class="btn sm${cls}" data-act="${act}" title="${escapeHtml(t(tip))}">` +
    `${iconSvg(icon, 14)}</button>`;
}

// One card; `thumb` is the cached thumbnail's data URL, if any.
export function renderShotCard(e, thumb, t) {
  const name = escapeHtml(e.name);
  const title = escapeHtml(shotTitle(e, t));
  const src = typeof thumb === 'string' ? ` src="${escapeHtml(thumb)}"` : '';
  return `<div class="shot-card" data-name="${name}">` +
    `<button type="button" class="shot-pic" data-act="view"><img data-thumb="${name}" alt=""${src}></button>` +
    '<div class="shot-body">' +
    `<div class="shot-title" title="${title}">${title}</div>` +
    `<div class="muted shot-sub">${escapeHtml(shotSubline(e))}</div>` +
    (typeof e.error === 'string' ? `<div class="shot-sub file-error">${escapeHtml(fileErrorText(e.error, t))}</div>` : '') +
    '<div class="shot-acts">' +
    actButton('copy', 'shotCopy', 'copy', t) +
    actButton('open', 'shotOpen', 'globe', t) +
    actButton('delete', 'shotDelete', 'trash', t, ' danger') +
    '</div></div></div>';
}
