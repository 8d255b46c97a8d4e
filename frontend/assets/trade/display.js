// How trade answers are shown: error messages as text keys, prices as
// markup with the currency's picture, and how long ago a listing came in.
import { ERRORS } from '../errors.js';
import { escapeHtml } from '../html.js';
import { SHORT_CURRENCY, currencyName, staticImage } from './data.js';

export function tradeErrorText(err) {
  const text = typeof err === 'string' ? err : String(err && err.message !== undefined ? err.message : err);
  if (text.startsWith(`${ERRORS.rateLimited}:`)) return { key: 'rateLimited', values: { s: text.split(':')[1] } };
  if (text.startsWith(ERRORS.network)) return { key: 'tradeNetwork', values: {} };
  // The parser's own words mean nothing to a player.
  if (text.startsWith(ERRORS.badResponse)) return { key: 'tradeBadResponse', values: {} };
  return { key: 'tradeError', values: { e: text.slice(0, 120) } };
}

export function currencyHtml(amount, id) {
  const name = currencyName(id);
  const image = staticImage(id);
  if (image) {
    // data-name: what stands in for the picture when it cannot be loaded.
    return `<span class="cur" title="${escapeHtml(amount + ' ' + name)}">${escapeHtml(amount)}` +
      `<img src="${escapeHtml(image)}" alt="${escapeHtml(name)}" data-name="${escapeHtml(Object.hasOwn(SHORT_CURRENCY, id) ? SHORT_CURRENCY[id] : name)}"></span>`;
  }
  return `<span class="cur" title="${escapeHtml(amount + ' ' + name)}">${escapeHtml(amount + ' ' + name)}</span>`;
}

// A currency picture that cannot be loaded (offline, a blocked image host)
// gives way to the currency's name. Answers whether `img` was one.
export function currencyPictureFailed(img) {
  if (!(img instanceof HTMLImageElement) || !img.parentElement || !img.parentElement.classList.contains('cur')) return false;
  img.replaceWith(document.createTextNode(` ${img.dataset.name || img.alt}`));
  return true;
}

export function priceHtml(price) {
  if (!price || price.amount === undefined || price.amount === null) return '—';
  return currencyHtml(price.amount, price.currency);
}

export function relativeTime(stamp, t) {
  const at = Date.parse(stamp);
  // An unreadable time stamp says nothing rather than "NaN d ago".
  if (!Number.isFinite(at)) return '';
  const s = Math.max(0, (Date.now() - at) / 1000);
  if (s < 60) return t('justNow');
  if (s < 3600) return t('minAgo', { n: Math.floor(s / 60) });
  if (s < 86400) return t('hourAgo', { n: Math.floor(s / 3600) });
  return t('dayAgo', { n: Math.floor(s / 86400) });
}
