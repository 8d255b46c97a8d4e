import { applyTranslations, fillIconPlaceholders, invoke, listen, setLanguage } from './icons.js';
import './window.js';

fillIconPlaceholders();
applyTranslations();
listen('lang-changed', (e) => setLanguage(e.payload));

const zone = document.getElementById('ov-zone');
const who = document.getElementById('ov-char');

function show(state) {
  if (!state) return;
  zone.textContent = state.zone_name || state.zone || '';
  const parts = [state.char_name, state.char_class, state.char_level ? `Lv ${state.char_level}` : null].filter(Boolean);
  who.textContent = parts.join(' · ');
}

invoke('get_state').then(show, () => {});
listen('game-state', (e) => show(e.payload));
listen('locked', (e) => document.body.classList.toggle('locked', e.payload === true));
document.getElementById('ov-lock').addEventListener('click', () => invoke('set_locked', { locked: true }).catch(() => {}));
// Nothing to hide yet: the guide has content to show.
invoke('set_guide_off', { off: false }).catch(() => {});
