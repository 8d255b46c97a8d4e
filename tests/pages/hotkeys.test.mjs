import { test } from 'node:test';
import assert from 'node:assert/strict';
import { comboFromEvent, hotkeyErrorText } from '../../frontend/assets/main/hotkeys.js';
import { setLanguage } from '../../frontend/assets/icons.js';

const ev = (code, mods = '') => ({
  code, ctrlKey: mods.includes('c'), shiftKey: mods.includes('s'), altKey: mods.includes('a'), metaKey: mods.includes('m'),
});

test('a key event becomes the accelerator text, modifiers in Ctrl, Shift, Alt order', () => {
  const cases = [
    [ev('KeyG', 'cs'), 'Ctrl+Shift+G'],
    [ev('KeyE', 'a'), 'Alt+E'],
    [ev('F6'), 'F6'],
    [ev('F1', 'c'), 'Ctrl+F1'],
    [ev('F12'), 'F12'],
    [ev('F10', 'sa'), 'Shift+Alt+F10'],
    [ev('Digit7', 'ac'), 'Ctrl+Alt+7'],
    [ev('Digit0', 'asc'), 'Ctrl+Shift+Alt+0'],
    [ev('KeyQ'), 'Q'], // the native side answers needs_modifier
    [ev('KeyQ', 's'), 'Shift+Q'],
    [ev('KeyA', 'm'), 'A'], // the Super key is not a modifier here
  ];
  for (const [e, text] of cases) assert.equal(comboFromEvent(e), text, JSON.stringify(e));
});

test('keys that cannot end a combination give nothing', () => {
  const codes = ['ShiftLeft', 'ControlRight', 'AltLeft', 'MetaLeft', 'Space', 'ArrowUp', 'Enter', 'Tab',
    'F13', 'F24', 'F0', 'Numpad5', 'NumpadEnter', 'Minus', 'Backquote', 'IntlBackslash', 'Keya', 'KeyAB',
    'Digit10', '', undefined];
  for (const code of codes) assert.equal(comboFromEvent(ev(code, 'cs')), null, String(code));
});

test('set_hotkey errors read as the player\'s messages in the current language', () => {
  setLanguage('en');
  const cases = [
    ['conflict:evaluate', 'This combination is already used: Item price check (Evaluate)'],
    ['conflict:hideout', 'This combination is already used: Go to hideout'],
    ['conflict:nonsense', 'This combination is already used: nonsense'],
    ['needs_modifier', 'Letter and digit keys must be combined with Ctrl, Shift or Alt.'],
    ['invalid_key', "This key can't be used."],
    ['fixed', "This hotkey can't be changed."],
    ['invalid args: keys', 'invalid args: keys'],
  ];
  for (const [err, text] of cases) assert.equal(hotkeyErrorText(err), text, err);
  setLanguage('tr');
  assert.equal(hotkeyErrorText('conflict:market'), 'Bu kombinasyon zaten kullanılıyor: Market aç');
});
