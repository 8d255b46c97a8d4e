// Texts of the main window that the shared table does not carry.
import { translate, currentLanguage } from '../icons.js';

const own = {
  tr: {
    apiSessionOnly: 'Masaüstünde parola deposu bulunamadı: hizmet panosu oturumun yalnızca uygulama kapanana kadar geçerli.',
    zhReadFailed: 'Harita geçmişi okunamadı ({e}). Kayıtlı geçmiş korunuyor; okunana kadar yeni girişler kaydedilmiyor.',
  },
  en: {
    apiSessionOnly: 'No desktop secret store was found: your service-board sign-in lasts only until the app closes.',
    zhReadFailed: 'The zone history could not be read ({e}). The stored history is kept; new entries are not saved until it can be read.',
  },
};

export function text(key, values) {
  const t = translate(key, values);
  if (t !== undefined) return t;
  const table = own[currentLanguage() === 'en' ? 'en' : 'tr'];
  let s = table[key] ?? '';
  for (const [k, v] of Object.entries(values || {})) s = s.replace(`{${k}}`, () => String(v));
  return s;
}
