// Texts of the main window that the shared table does not carry.
import { translate, currentLanguage } from '../icons.js';

const own = {
  tr: {
    apiSessionOnly: 'Masaüstünde parola deposu bulunamadı: hizmet panosu oturumun yalnızca uygulama kapanana kadar geçerli.',
    zhReadFailed: 'Harita geçmişi okunamadı ({e}). Kayıtlı geçmiş korunuyor; okunana kadar yeni girişler kaydedilmiyor.',
    zhRetry: 'Tekrar dene',
    zhReplace: 'Kayıtlı geçmişi değiştir',
    zhReplaceTitle: 'Kayıtlı geçmiş değiştirilsin mi?',
    zhReplaceMsg: 'Okunamayan harita geçmişi dosyası bu sayfadaki girişlerle değiştirilecek. Bu geri alınamaz.',
    zhClearUnreadable: 'Harita geçmişi dosyası okunamıyor. Temizlemek onu boş bir geçmişle değiştirir. Bu geri alınamaz.',
    zhReplaceOk: 'Değiştir',
  },
  en: {
    apiSessionOnly: 'No desktop secret store was found: your service-board sign-in lasts only until the app closes.',
    zhReadFailed: 'The zone history could not be read ({e}). The stored history is kept; new entries are not saved until it can be read.',
    zhRetry: 'Try again',
    zhReplace: 'Replace stored history',
    zhReplaceTitle: 'Replace the stored history?',
    zhReplaceMsg: 'The unreadable zone history file will be replaced with the entries on this page. This cannot be undone.',
    zhClearUnreadable: 'The zone history file cannot be read. Clearing replaces it with an empty history. This cannot be undone.',
    zhReplaceOk: 'Replace',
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
