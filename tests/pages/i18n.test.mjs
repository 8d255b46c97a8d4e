import { test, describe, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { JSDOM } from 'jsdom';
import {
  translations, translate, tr, trHtml, setLanguage, currentLanguage, languageIndex,
} from '../../frontend/assets/i18n.js';
import * as icons from '../../frontend/assets/icons.js';

const frontend = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../frontend');
const placeholders = (text) => text.match(/\{[a-z]+\}/g) || [];

after(() => setLanguage('tr'));

describe('translation table', () => {
  const tr = [...translations.tr.keys()];
  const en = [...translations.en.keys()];

  test('both languages hold the same keys in the same order', () => {
    assert.deepEqual(en, tr);
    for (const key of tr) assert.match(key, /^[A-Za-z0-9_]+$/, key);
  });

  test('every text is plain text with the same placeholders in both languages', () => {
    const names = new Set(['{n}', '{size}', '{s}', '{e}', '{d}', '{h}', '{t}', '{c}', '{l}', '{v}', '{p}', '{k}', '{a}']);
    for (const key of tr) {
      const a = translations.tr.get(key);
      const b = translations.en.get(key);
      assert.equal(typeof a, 'string', key);
      assert.equal(typeof b, 'string', key);
      if (key !== 'kind_explicit') assert.ok(a !== '' && b !== '', `${key} has an empty text`);
      assert.doesNotMatch(a + b, /<[a-z/!]/i, `${key} holds markup`);
      const pa = placeholders(a);
      const pb = placeholders(b);
      assert.deepEqual([...pa].sort(), [...pb].sort(), `${key}: ${a} / ${b}`);
      assert.equal(new Set(pa).size, pa.length, `${key} repeats a placeholder`);
      for (const p of pa) assert.ok(names.has(p), `${key} uses unknown placeholder ${p}`);
    }
  });

  test('texts name the folders as they are on this system', () => {
    for (const key of tr) {
      for (const text of [translations.tr.get(key), translations.en.get(key)]) {
        assert.doesNotMatch(text, /\\|AppData|Belgeler|Resimler\b|Videolar\b/, `${key}: ${text}`);
      }
    }
    // The media folders and hotkeys are the desktop's and the player's own, filled in.
    for (const lang of ['tr', 'en']) {
      for (const key of ['shotHint', 'clipHintOn']) assert.match(translations[lang].get(key), /\{k\}.*\{d\}/, key);
    }
    assert.match(translations.tr.get('lfNoDir'), /compatdata\/2694490\/pfx\/drive_c\/users\/steamuser\/Documents\/My Games\/Path of Exile 2/);
  });

  test('every code that pages turn into a key has a text', () => {
    const families = {
      hk_: ['toggle_overlay', 'toggle_lock', 'evaluate', 'market', 'screenshot', 'clip', 'hideout'],
      hkErr_: ['needs_modifier', 'invalid_key', 'fixed', 'conflict'],
      toast_: ['clip_saved', 'clip_saved_short', 'clip_failed', 'replay_off', 'replay_not_recording', 'screenshot_saved'],
      err_: ['generic', 'network', 'unauthorized', 'banned', 'name_taken', 'rmt_not_allowed', 'category_required',
        'price_needs_amount_and_currency', 'too_many_active_listings', 'bump_cooldown', 'already_requested',
        'own_listing', 'already_vouched', 'not_completed', 'invalid_state', 'forbidden', 'not_found',
        'rate_limited', 'invalid_request', 'server_error', 'name_short'],
      kind_: ['implicit', 'rune', 'enchant', 'crafted', 'fractured', 'desecrated', 'explicit', 'campaign', 'map', 'town', 'other'],
      prop_: ['quality', 'dps', 'pdps', 'edps', 'aps', 'crit', 'ar', 'ev', 'es', 'block', 'spirit', 'rune_sockets', 'ilvl', 'lvl'],
      mode_: ['exact', 'm90', 'm80', 'm70'],
      pc_: ['any', 'exalted', 'divine', 'chaos'],
      sale_: ['securable', 'available', 'online', 'any'],
      listed_: ['any', '1day', '3days', '1week', '2weeks', '1month'],
      status_: ['active', 'inactive', 'removed'],
      kind_l_: ['service', 'wtb', 'wts'],
      cur_: ['divine', 'exalted', 'chaos'],
      rs_: ['pending', 'accepted', 'declined', 'completed', 'cancelled'],
      tab_: ['service', 'wtb', 'wts', 'mine', 'requests'],
      rep_: ['new', 'trusted', 'master', 'legend'],
      noteKind_: ['build', 'item', 'quest', 'general'],
    };
    const missing = [];
    for (const [prefix, codes] of Object.entries(families)) {
      for (const code of codes) if (!translations.tr.has(prefix + code)) missing.push(prefix + code);
    }
    assert.deepEqual(missing, []);
  });
});

// Every key that a page names literally must be in the table. Keys built from
// a prefix and a code ('toast_' + title) are checked by the family test above.
describe('keys used by the pages', () => {
  function files(dir, ext) {
    const out = [];
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, entry.name);
      if (entry.isDirectory()) out.push(...files(p, ext));
      else if (entry.name.endsWith(ext)) out.push(p);
    }
    return out;
  }
  const sources = [
    ...fs.readdirSync(frontend).filter((n) => n.endsWith('.html')).map((n) => path.join(frontend, n)),
    ...files(path.join(frontend, 'assets'), '.js').filter((p) => !p.endsWith(`${path.sep}i18n.js`)),
  ];
  const markRe = /data-i18n(?:-title|-placeholder)?\s*=\s*(["'])([^"'$`{}]*)\1/g;
  const callRe = /\b(?:translate|tr|trHtml)\(\s*(["'])([A-Za-z0-9_]+)\1\s*[,)]/g;

  function usedKeys() {
    const marks = [];
    const calls = [];
    for (const file of sources) {
      const text = fs.readFileSync(file, 'utf8');
      const rel = path.relative(frontend, file);
      for (const m of text.matchAll(markRe)) marks.push({ key: m[2], where: rel });
      for (const m of text.matchAll(callRe)) calls.push({ key: m[2], where: rel });
    }
    return { marks, calls };
  }

  test('the scan finds marks and calls in this project', () => {
    // Guards the patterns themselves: a scan that matched nothing would pass silently.
    const sample = '<b data-i18n="home"></b> <i data-i18n-title=\'close\'></i> translate( "about", {}) translate("toast_" + t) translate("home")'
      + " tr('back') trHtml(\"next\", { n }) str('x') document.createElement('tr')";
    assert.deepEqual([...sample.matchAll(markRe)].map((m) => m[2]), ['home', 'close']);
    assert.deepEqual([...sample.matchAll(callRe)].map((m) => m[2]), ['about', 'home', 'back', 'next']);
    assert.ok(fs.readFileSync(path.join(frontend, 'assets', 'toast.js'), 'utf8').includes("translate('toast_'"));
  });

  test('every literal key is in the table', () => {
    const { marks, calls } = usedKeys();
    const missing = [...marks, ...calls].filter((u) => !translations.tr.has(u.key)).map((u) => `${u.key} (${u.where})`);
    assert.deepEqual([...new Set(missing)], []);
  });

  test('markup marks no element with a text that takes values', () => {
    const { marks } = usedKeys();
    const bad = marks.filter((u) => translations.tr.has(u.key) && placeholders(translations.tr.get(u.key)).length)
      .map((u) => `${u.key} (${u.where})`);
    assert.deepEqual(bad, []);
  });
});

describe('translate', () => {
  test('looks texts up in the current language and fills the values', () => {
    const cases = [
      ['en', 'listed', { n: 5 }, '5 listed'],
      ['tr', 'updating', { p: 42 }, 'İndiriliyor… %42'],
      ['en', 'hkErr_conflict', { a: 'Open market' }, 'This combination is already used: Open market'],
      ['en', 'clipCount', { size: '1.5 MB', n: 3 }, '3 clips · 1.5 MB'],
      ['en', 'clipCount', { n: 0 }, '0 clips · {size}'],
      ['en', 'listed', { x: 1 }, '{n} listed'],
      ['en', 'noteDeleteConfirm', { n: '$& $1 $$' }, 'Delete "$& $1 $$"? This cannot be undone.'],
      ['en', 'kind_explicit', undefined, ''],
      ['tr', 'kind_explicit', { n: 1 }, ''],
      ['en', 'no_such_key', undefined, undefined],
      ['tr', 'no_such_key', { n: 1 }, undefined],
      ['en', 'toast_hello', undefined, undefined],
    ];
    for (const [lang, key, values, want] of cases) {
      setLanguage(lang);
      assert.equal(translate(key, values), want, `${lang} ${key}`);
    }
    setLanguage('en');
    assert.equal(translate('hkErr_conflict', { a: translate('hk_market') }), 'This combination is already used: Open market');
  });

  test('fills each value once, in the order given', () => {
    setLanguage('en');
    translations.en.set('__probe', '{n} of {n}, {a}{b}');
    try {
      assert.equal(translate('__probe', { n: 1 }), '1 of {n}, {a}{b}');
      // A value may bring in the placeholder of a later entry, which then fills it.
      assert.equal(translate('__probe', { a: '{b}', b: 'x', n: 2 }), '2 of {n}, x{b}');
    } finally {
      translations.en.delete('__probe');
    }
  });
});

describe('showing a text', () => {
  // A value from outside (an item name, an error text) holding markup and an
  // entity, in both languages: as plain text it stays as it is; in markup it
  // is escaped and still reads the same, with no element made of it.
  test('tr gives plain text, trHtml the same text for markup, values included', () => {
    const { document } = new JSDOM('<!doctype html><p id="plain"></p><p id="markup"></p>').window;
    const value = '<img src=x onerror="alert(1)"> & &amp; \'$&\'';
    const cases = [
      ['en', `Could not save: ${value}`],
      ['tr', `Kaydedilemedi: ${value}`],
    ];
    for (const [lang, want] of cases) {
      setLanguage(lang);
      assert.equal(tr('noteSaveFailed', { e: value }), want, lang);
      document.getElementById('plain').textContent = tr('noteSaveFailed', { e: value });
      document.getElementById('markup').innerHTML = trHtml('noteSaveFailed', { e: value });
      for (const id of ['plain', 'markup']) {
        const el = document.getElementById(id);
        assert.equal(el.textContent, want, `${lang} ${id}`);
        assert.equal(el.children.length, 0, `${lang} ${id}`);
      }
    }
    // A key the table lacks shows nothing; translate tells the caller instead.
    assert.equal(tr('no_such_key'), '');
    assert.equal(trHtml('no_such_key', { n: '<b>' }), '');
    assert.equal(translate('no_such_key'), undefined);
  });
});

describe('current language', () => {
  test('switches, normalises codes it does not know and gives the index for text pairs', () => {
    const cases = [['en', 'en', 1], ['tr', 'tr', 0], ['', 'tr', 0], ['de', 'tr', 0], [null, 'tr', 0]];
    for (const [code, lang, index] of cases) {
      setLanguage(code);
      assert.equal(currentLanguage(), lang, String(code));
      assert.equal(languageIndex(), index, String(code));
      assert.notEqual(translate('home'), undefined);
    }
  });

  test('the shared module passes the routines and the bridge on', () => {
    for (const name of ['translate', 'tr', 'trHtml', 'applyTranslations', 'setLanguage', 'currentLanguage', 'languageIndex',
      'iconSvg', 'fillIconPlaceholders', 'invoke', 'listen', 'emit']) {
      assert.equal(typeof icons[name], 'function', name);
    }
    assert.equal(icons.translations, undefined, 'the table itself stays private to the pages');
  });
});
