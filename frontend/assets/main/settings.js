// The settings page: language of every window, the log path, progress reset.
import { emit } from '../bridge.js';
import { setLanguage, currentLanguage, tr } from '../icons.js';
import { confirmDialog } from './dialog.js';
import { charName } from './state.js';
import { EVENTS } from '../events.js';

const $ = (id) => document.getElementById(id);

export function markLanguage() {
  const lang = currentLanguage();
  for (const b of document.querySelectorAll('#lang [data-lang]')) b.classList.toggle('active', b.dataset.lang === lang);
}

// redraw: the pages' own redraws after a language switch, in order.
export function wireSettings({ redraw, afterReset }) {
  $('lang').addEventListener('click', (e) => {
    const btn = e.target.closest('[data-lang]');
    if (!btn) return;
    const code = btn.dataset.lang;
    setLanguage(code);
    markLanguage();
    redraw();
    emit(EVENTS.langChanged, code);
  });
  $('btn-save').addEventListener('click', () => {
    localStorage.setItem('logPath', JSON.stringify($('log-path').value));
    $('save-status').textContent = tr('saved');
  });
  $('btn-reset').addEventListener('click', async () => {
    const ok = await confirmDialog({
      title: tr('dlgResetProgress'),
      message: tr('resetConfirm'),
      ok: tr('dlgReset'),
      danger: true,
    });
    if (!ok) return;
    localStorage.removeItem(`progress:${charName() ?? '_'}`);
    emit(EVENTS.progressReset);
    afterReset();
  });
}
