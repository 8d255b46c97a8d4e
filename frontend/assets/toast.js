// The toast window: one short notice at a time, filled by the native side.
import { listen, iconSvg, translate, setLanguage } from './icons.js';
import { EVENTS } from './events.js';

const box = document.getElementById('toast');
const badge = document.getElementById('ic');
const titleEl = document.getElementById('title');
const subEl = document.getElementById('sub');

function show(payload) {
  if (!payload || typeof payload !== 'object') return;
  const stem = payload.title == null ? '' : String(payload.title);
  badge.innerHTML = iconSvg(String(payload.icon ?? ''), 16);
  titleEl.textContent = translate('toast_' + stem) || stem;
  // The second line is outside text (file names, error texts): text only.
  subEl.textContent = payload.sub == null ? '' : String(payload.sub);
  box.style.animation = 'none';
  void box.offsetWidth; // restart the entrance animation
  box.style.animation = '';
}

listen(EVENTS.toast, (e) => show(e.payload));
// The notice on screen keeps its words; the next one uses the new language.
listen(EVENTS.langChanged, (e) => setLanguage(e.payload));
