// The main window's one modal dialog: a question or a short text entry that
// keeps the focus inside itself until it is answered.
import { iconSvg, translate } from '../icons.js';
import { escapeHtml } from '../html.js';

const FOCUSABLE = 'textarea, button';

function canFocus(el) {
  return el && el !== document.body && el.isConnected && typeof el.focus === 'function'
    && !el.disabled && el.getClientRects().length > 0;
}

export function openDialog(opts, entry, mapResult) {
  const o = opts || {};
  const danger = Boolean(o.danger);
  const okText = o.ok ?? translate('dlgOk') ?? 'OK';
  const cancelText = o.cancel ?? translate('dlgCancel') ?? 'Cancel';
  const icon = o.icon || (danger ? 'trash' : 'info');
  const before = document.activeElement;

  const back = document.createElement('div');
  back.className = 'dlg-back';
  const max = entry ? Math.max(1, Number(entry.max) || 500) : 0;
  back.innerHTML = `<div class="dlg" role="dialog" aria-modal="true" aria-labelledby="dlg-title">`
    + `<div class="dlg-head">${iconSvg(icon, 18, danger ? 'dlg-ic danger' : 'dlg-ic')}`
    + `<h2 id="dlg-title">${escapeHtml(o.title)}</h2></div>`
    + (o.message ? `<p class="dlg-msg">${escapeHtml(o.message)}</p>` : '')
    + (entry ? `<textarea class="dlg-input" rows="3" maxlength="${max}" placeholder="${escapeHtml(entry.placeholder || '')}"></textarea>` : '')
    + `<div class="dlg-foot"><button type="button" class="btn" data-r="0">${escapeHtml(cancelText)}</button>`
    + `<button type="button" class="btn ${danger ? 'danger-fill' : 'primary'}" data-r="1">${escapeHtml(okText)}</button></div>`
    + `</div>`;
  const box = back.querySelector('.dlg');
  const input = back.querySelector('.dlg-input');
  const cancelBtn = back.querySelector('[data-r="0"]');
  const okBtn = back.querySelector('[data-r="1"]');

  return new Promise((resolve) => {
    let done = false;
    const finish = (confirmed) => {
      if (done) return;
      done = true;
      document.removeEventListener('keydown', onKey, true);
      back.remove();
      if (canFocus(before)) before.focus();
      resolve(mapResult(confirmed, input ? input.value.trim() : ''));
    };
    const onKey = (e) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        finish(false);
      } else if (e.key === 'Enter' && !e.shiftKey) {
        if (e.target === cancelBtn) return; // its own activation cancels
        e.preventDefault();
        finish(true);
      } else if (e.key === 'Tab') {
        e.preventDefault();
        const items = [...box.querySelectorAll(FOCUSABLE)];
        const at = items.indexOf(document.activeElement);
        const step = e.shiftKey ? -1 : 1;
        const next = at < 0 ? (e.shiftKey ? items.length - 1 : 0) : (at + step + items.length) % items.length;
        items[next].focus();
      }
    };
    cancelBtn.addEventListener('click', () => finish(false));
    okBtn.addEventListener('click', () => finish(true));
    back.addEventListener('mousedown', (e) => {
      if (e.target !== back) return;
      e.preventDefault(); // or the press would move the focus off the restored element
      finish(false);
    });
    document.body.appendChild(back);
    document.addEventListener('keydown', onKey, true);
    if (input) input.focus();
    else if (danger) cancelBtn.focus();
    else okBtn.focus();
  });
}

export function confirmDialog(opts) {
  return openDialog(opts, null, (ok) => ok);
}

export function promptDialog(opts) {
  const o = opts || {};
  return openDialog(o, { placeholder: o.placeholder || '', max: o.max ?? 500 }, (ok, text) => (ok ? text : null));
}
