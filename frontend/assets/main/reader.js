// Links in the long texts of the web service open in the desktop's browser,
// and only when they are web addresses; the window itself never navigates.
import { openUrl } from '../bridge.js';

export function openExternal(url) {
  let u;
  try {
    u = new URL(String(url), document.baseURI);
  } catch (_) {
    return false;
  }
  if (u.protocol !== 'https:' && u.protocol !== 'http:') return false;
  openUrl(u.href);
  return true;
}

export function wireReaderLinks(container) {
  container.addEventListener('click', (e) => {
    const a = e.target.closest && e.target.closest('a[href]');
    if (!a || !container.contains(a)) return;
    e.preventDefault();
    // The window's own handler of marked links must not open it a second time.
    e.stopPropagation();
    openExternal(a.getAttribute('href'));
  });
}
