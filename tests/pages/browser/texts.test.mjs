// Texts that name a hotkey, a folder or the replay's sound say what holds
// for this player on this desktop, in both languages.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, shutdown, startQuietService } from '../harness.mjs';
import { mainCommands } from './service-pages.mjs';

const serviceUrl = await startQuietService();
after(shutdown);

const binding = (action, keys, def) => ({ action, keys, default: def, fixed: false });

function commands(over = {}) {
  const f = {
    bindings: [binding('evaluate', 'Ctrl+E', 'Alt+E'), binding('screenshot', 'Alt+9', 'F6'), binding('clip', 'Ctrl+F8', 'F7')],
    media: { screenshots: '~/Resimler/Morvi Overlay', clips: '~/Videolar/Morvi Overlay', sound: false },
    mediaAsked: 0,
    settings: { enabled: true, seconds: 45, fps: 60, quality: 'medium', audio: true },
  };
  f.commands = mainCommands({
    start_watch: () => ({ zone: null, char_name: 'Me', char_class: null, char_level: 1, log_path: '/c' }),
    currency_rates: () => null,
    get_hotkeys: () => f.bindings,
    set_hotkey: ({ action, keys }) => {
      f.bindings = f.bindings.map((b) => (b.action === action ? { ...b, keys } : b));
      return f.bindings;
    },
    media_info: () => { f.mediaAsked += 1; return f.media; },
    get_replay_settings: () => f.settings,
    set_replay_settings: ({ settings }) => { f.settings = settings; return settings; },
    replay_recording: () => false,
    list_screenshots: () => [],
    list_clips: () => [],
    ...over,
  });
  return f;
}

const text = (page, sel) => page.evaluate((s) => document.querySelector(s).textContent, sel);

test('hints name the player\'s keys and the desktop\'s folders, and follow a rebinding and the language', async () => {
  const f = commands();
  const h = await openPage('/index.html', { commands: f.commands, storage: { apiUrl: serviceUrl, lang: 'en' } });
  const { page } = h;
  await page.waitForFunction(() => document.getElementById('sh-hint').textContent.includes('Resimler'));
  assert.equal(await text(page, '#sh-hint'),
    'Press Alt+9 in game (change it in Settings → Hotkeys). The game window is captured once and saved to ~/Resimler/Morvi Overlay.');
  assert.match(await text(page, '#cl-hint'), /^Press Ctrl\+F8 in game: the last 45 seconds are saved to ~\/Videolar\/Morvi Overlay\./);
  assert.match(await text(page, '#rp-enable-desc'), /Ctrl\+F8 saves them as a clip\..*processor/);
  assert.equal(await text(page, '#rp-length-desc'), 'How far back Ctrl+F8 saves.');
  assert.equal(await text(page, '#ev-step2'), 'Press Ctrl+E (change it in Settings → Hotkeys).');
  // The price window has no whisper button: the help does not promise one.
  assert.doesNotMatch(await page.evaluate(() => document.querySelector('section[data-body="evaluate"]').textContent), /Whisper/);
  // No sound server: ready, but the clips would be silent.
  assert.equal(await text(page, '#rp-status'), 'Ready: recording starts when the game is in front. No sound server answers: clips will be silent.');

  // Rebinding the screenshot key changes the hint at once.
  await page.click('.nav[data-page="settings"]');
  await page.click('#hotkeys button[data-action="screenshot"]');
  await page.keyboard.press('Shift+F9');
  await page.waitForFunction(() => document.getElementById('sh-hint').textContent.includes('Shift+F9'));

  // In Turkish, the same facts.
  await page.click('#lang [data-lang="tr"]');
  assert.equal(await text(page, '#sh-hint'),
    "Oyundayken Shift+F9 tuşuna bas (Ayarlar → Kısayollar'dan değiştirebilirsin). Görüntü oyun penceresinden bir kez alınır ve ~/Resimler/Morvi Overlay klasörüne kaydedilir.");
  assert.equal(await text(page, '#rp-status'), 'Hazır: oyun öne gelince kayıt başlar. Ses sunucusu yanıt vermiyor: klipler sessiz olur.');

  // Once a sound server answers, turning the sound on asks again and the warning goes.
  f.media = { ...f.media, sound: true };
  await page.click('#rp-audio', { force: true });
  await page.click('#rp-audio', { force: true });
  await page.waitForFunction(() => document.getElementById('rp-status').textContent === 'Hazır: oyun öne gelince kayıt başlar.');
  // The recorder's own finding counts too.
  await h.fire('replay-error', 'no_sound_server');
  assert.match(await text(page, '#rp-status'), /klipler sessiz olur/);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('before the program has answered, the hints name the default keys and the usual folders', async () => {
  const f = commands({ get_hotkeys: () => { throw 'nope'; }, media_info: () => { throw 'nope'; } });
  const h = await openPage('/index.html', { commands: f.commands, storage: { apiUrl: serviceUrl, lang: 'en' } });
  const { page } = h;
  await page.waitForFunction(() => document.getElementById('h-name').textContent === 'Me');
  await page.waitForFunction(() => document.getElementById('sh-hint').textContent !== '');
  assert.match(await text(page, '#sh-hint'), /^Press F6 in game .* saved to Pictures\/Morvi Overlay\.$/);
  assert.equal(await text(page, '#rp-status'), 'Ready: recording starts when the game is in front.');
  assert.deepEqual(h.errors, []);
  await h.close();
});
