// Small helpers shared by the main window's modules. Nothing here touches the
// page at load time, so node tests can import it.

import { ERRORS } from '../errors.js';

// The stored JSON under key, or dflt when it is missing, empty or unreadable.
export function readStoredJson(key, dflt, storage = globalThis.localStorage) {
  try {
    const raw = storage.getItem(key);
    if (raw === null || raw === undefined || raw === '') return dflt;
    return JSON.parse(raw);
  } catch (_) {
    return dflt;
  }
}

// 100 and above as whole numbers, below that one decimal without a trailing ".0".
export function formatRate(v) {
  const n = Number(v);
  if (!Number.isFinite(n)) return '';
  if (Math.abs(n) >= 100) return String(Math.round(n));
  const one = Math.round(n * 10) / 10;
  if (Math.abs(one) >= 100) return String(Math.round(one));
  return String(one);
}

// A language code picks that language's locale; without one the web view's own applies.
function locale(lang) {
  if (!lang) return undefined;
  return lang === 'en' ? 'en-GB' : 'tr-TR';
}

// A formatter is costly to make (toLocaleString makes one per call), so one
// is kept per locale and kind: lists write hundreds of times.
const formats = new Map();
function formatter(kind, lang, options) {
  const key = `${kind}|${lang || ''}`;
  let f = formats.get(key);
  if (!f) {
    f = new Intl.DateTimeFormat(locale(lang), options);
    formats.set(key, f);
  }
  return f;
}

// As toLocaleString writes a time that is no time (format would throw).
const formatted = (f, ms) => {
  const d = new Date(ms);
  return Number.isNaN(d.getTime()) ? 'Invalid Date' : f.format(d);
};

export function clockTime(ms, lang) {
  return formatted(formatter('clock', lang, { hour: '2-digit', minute: '2-digit' }), ms);
}

export function dayTime(ms, lang) {
  return formatted(formatter('day', lang, { day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit' }), ms);
}

// Two-digit day, the month's name and the year, in the web view's own locale
// (patch notes and guides); a missing or unreadable date gives no text.
export function formatLongDate(value) {
  if (value === null || value === undefined || value === '') return '';
  const d = new Date(value);
  if (!Number.isFinite(d.getTime())) return '';
  return d.toLocaleDateString(undefined, { day: '2-digit', month: 'long', year: 'numeric' });
}

// Writes an element's text or markup only when it differs from what was
// last written, so an unchanged figure costs no layout and no repaint.
const written = new WeakMap();
export function setText(el, value) {
  if (!el) return;
  const v = String(value);
  if (el.textContent !== v) el.textContent = v;
}
export function setHtml(el, html) {
  if (!el || written.get(el) === html) return;
  el.innerHTML = html;
  written.set(el, html);
}

// Why a file of the player's folder was not opened, as the native side
// names it: a link, a pipe or device, a file too large; anything else as a
// plain "cannot be read".
export function fileErrorText(code, t) {
  const keys = { [ERRORS.fileIsLink]: 'fileIsLink', [ERRORS.fileNotRegular]: 'fileNotRegular', [ERRORS.fileTooLarge]: 'fileTooLarge' };
  return t(keys[code] || 'fileUnreadable');
}

// A repeating timer that wakes only while it is wanted, yet keeps the beat of
// one started at `origin`: whenever it runs, its ticks fall on origin + k ×
// period, as if it had run all along.
export function beatTimer(origin, period, fn) {
  let timer = 0;
  let repeating = false;
  const stop = () => {
    if (repeating) clearInterval(timer);
    else clearTimeout(timer);
    timer = 0;
  };
  return {
    follow(want) {
      if (want && !timer) {
        repeating = false;
        timer = setTimeout(() => {
          repeating = true;
          timer = setInterval(fn, period);
          fn();
        }, period - ((Date.now() - origin) % period));
      } else if (!want && timer) {
        stop();
      }
    },
  };
}

// Runs `fn` once the window has loaded, or at once when it has: what the
// first screen does not need (pictures of a page not shown, say) then does
// not hold up the window's start.
export function afterLoad(fn) {
  if (document.readyState === 'complete') fn();
  else window.addEventListener('load', () => setTimeout(fn, 0), { once: true });
}
