// Translation table and the current language.
//
// Every user-visible text of every page lives here, Turkish and English side by
// side. The module is imported by node tests too, so it reads local storage and
// the document only when asked to, never at the top level unguarded.

// [key, Turkish, English], in the table's order.
const rows = [
  // @@ROWS@@
];

export const translations = { tr: new Map(), en: new Map() };
for (const [key, tr, en] of rows) {
  translations.tr.set(key, tr);
  translations.en.set(key, en);
}

const STORAGE_KEY = 'lang';

// The program only ever stores "tr" or "en"; anything else (hand edits, an
// older build) falls back to Turkish rather than showing a page with no texts.
function normalise(code) {
  return code === 'en' ? 'en' : 'tr';
}

function storedLanguage() {
  try {
    if (typeof localStorage === 'undefined') return 'tr';
    return normalise(localStorage.getItem(STORAGE_KEY));
  } catch (_) {
    return 'tr';
  }
}

let lang = storedLanguage();

export function currentLanguage() {
  return lang;
}

export function languageIndex() {
  return lang === 'tr' ? 0 : 1;
}

// Substitutes each value once, in the order given. Plain string splicing on
// purpose: String.replace would treat "$&" and friends in a value as patterns.
export function translate(key, values) {
  const table = translations[lang];
  if (!table.has(key)) return undefined;
  let text = table.get(key);
  if (values) {
    for (const [name, value] of Object.entries(values)) {
      const mark = '{' + name + '}';
      const at = text.indexOf(mark);
      if (at < 0) continue;
      text = text.slice(0, at) + String(value) + text.slice(at + mark.length);
    }
  }
  return text;
}

export function applyTranslations() {
  if (typeof document === 'undefined') return;
  document.documentElement.setAttribute('lang', lang);
  for (const el of document.querySelectorAll('[data-i18n]')) {
    el.textContent = translate(el.getAttribute('data-i18n')) ?? '';
  }
  for (const el of document.querySelectorAll('[data-i18n-title]')) {
    el.setAttribute('title', translate(el.getAttribute('data-i18n-title')) ?? '');
  }
  for (const el of document.querySelectorAll('[data-i18n-placeholder]')) {
    el.setAttribute('placeholder', translate(el.getAttribute('data-i18n-placeholder')) ?? '');
  }
}

// Other windows are not told here: the page that switches sends lang-changed.
export function setLanguage(code) {
  lang = normalise(code);
  try {
    if (typeof localStorage !== 'undefined') localStorage.setItem(STORAGE_KEY, lang);
  } catch (_) {
    // Storage refused (private mode, quota): the switch still holds for this page.
  }
  applyTranslations();
}
