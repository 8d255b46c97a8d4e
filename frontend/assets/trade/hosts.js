// The publisher's hosts: the trade site the pages link to, and the picture
// host that item and currency pictures may come from.
//
// Node tests import the trade modules directly, so nothing in them touches
// window, document or localStorage at load time.
import { windowOp } from '../bridge.js';

export const TRADE_SITE = 'https://www.pathofexile.com';
// The publisher's picture host; the build names it (the native "image_host"
// answer), this is the product's own until it has answered.
export const IMAGE_HOST = 'https://web.poecdn.com';

let imageHost = IMAGE_HOST;
let imageHostLoad = null;

// An origin a picture may come from: https, or plain http on the loopback
// interface (a test build's stand-in); no path, no user.
function pictureOrigin(text) {
  let u;
  try {
    u = new URL(String(text));
  } catch (_) {
    return null;
  }
  if (u.username || u.password || (u.pathname !== '/' && u.pathname !== '') || u.search || u.hash) return null;
  if (u.protocol === 'https:') return u.origin;
  if (u.protocol === 'http:' && (u.hostname === '127.0.0.1' || u.hostname === 'localhost' || u.hostname === '[::1]')) return u.origin;
  return null;
}

export function loadImageHost() {
  if (!imageHostLoad) {
    imageHostLoad = windowOp('image_host').then((v) => {
      const origin = pictureOrigin(v);
      if (origin) imageHost = origin;
    }, () => {});
  }
  return imageHostLoad;
}

// The address of a picture path of the publisher's picture host, joined as a
// path: it must begin with one "/" and may not lead to another host; null
// otherwise.
export function imageUrl(path) {
  if (typeof path !== 'string' || !path.startsWith('/') || path.startsWith('//') || path.includes('\\')) return null;
  let u;
  try {
    u = new URL(imageHost + path);
  } catch (_) {
    return null;
  }
  return u.origin === imageHost && !u.username && !u.password ? u.href : null;
}

// A full picture address from an answer (a currency icon) when it lies on the
// picture host or on one of `more` origins; null otherwise.
export function pictureUrl(address, more = []) {
  if (typeof address !== 'string' || !address) return null;
  let u;
  try {
    u = new URL(address);
  } catch (_) {
    return null;
  }
  if (u.username || u.password) return null;
  const allowed = [imageHost, ...more.map(pictureOrigin).filter(Boolean)];
  return allowed.includes(u.origin) && (u.protocol === 'https:' || u.protocol === 'http:') ? u.href : null;
}
