import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, shutdown, startQuietService } from '../harness.mjs';
import { mainCommands } from './service-pages.mjs';

const serviceUrl = await startQuietService();
after(shutdown);

const base = { apiUrl: serviceUrl, lang: 'en' };

const clip = (name, over = {}) => ({
  name, taken: `${name.slice(0, 10)} ${name.slice(11, 19).replace(/-/g, ':')}`,
  path: `/home/p/Videos/Morvi Overlay/${name}.mp4`, bytes: 524288, zone: null, char_name: null, char_level: null,
  seconds: 30.0, ...over,
});

// The clips folder and the replay settings behind the stubbed commands.
function folder(initial, stored = { enabled: false, seconds: 120, fps: 60, quality: 'medium', audio: true }) {
  const f = { clips: initial.slice(), settings: { ...stored }, opened: [], sent: [], failSave: false, recording: false };
  f.commands = mainCommands({
    start_watch: () => ({ zone: null, zone_level: null, zone_name: null, char_name: 'Me', char_class: null, char_level: 1, log_path: '/c' }),
    currency_rates: () => null,
    list_screenshots: () => [],
    list_clips: () => f.clips,
    open_clip: ({ name }) => { f.opened.push(name ?? null); return null; },
    delete_clip: ({ name }) => { f.clips = f.clips.filter((c) => c.name !== name); return null; },
    get_replay_settings: () => f.settings,
    replay_recording: () => f.recording,
    set_replay_settings: ({ settings }) => {
      f.sent.push(settings);
      if (f.failSave) throw 'Permission denied (os error 13)';
      const s = { ...settings };
      if (![30, 45, 60, 90, 120].includes(s.seconds)) s.seconds = 120;
      f.settings = s;
      return s;
    },
  });
  return f;
}

async function open(f, page = 'clips') {
  const h = await openPage('/index.html', { commands: f.commands, storage: base });
  await h.page.waitForFunction(() => document.getElementById('h-name').textContent === 'Me');
  await h.page.click(`.nav[data-page="${page}"]`);
  return h;
}

test('the clips page lists cards, plays one in the viewer and deletes it in two clicks', async () => {
  const f = folder([clip('2025-03-15_08-00-00', { zone: 'Ogham', char_name: 'Ann', char_level: 7, seconds: 119.6 }),
    clip('2025-03-14_21-07-33', { bytes: 1048576 })]);
  const h = await open(f);
  await h.page.waitForSelector('#cl-grid .clip-card');
  assert.equal(await h.page.textContent('#cl-count'), '2 clips · 1.5 MB');
  assert.equal(await h.page.textContent('#cl-hint'), 'Replay recording is off. Turn it on in Settings → Video recording.');
  const first = '#cl-grid .clip-card[data-name="2025-03-15_08-00-00"]';
  assert.equal(await h.page.textContent(`${first} .clip-len`), '2:00');
  assert.equal(await h.page.textContent(`${first} .shot-sub`), '2025-03-15 08:00:00 · Ann (7) · 0.5 MB');

  await h.page.click(`${first} [data-act="view"]`);
  assert.equal(await h.page.isVisible('#cl-view'), true);
  assert.equal(await h.page.textContent('#cl-view-title'), 'Ogham · 2025-03-15 08:00:00 · 2:00');
  const v = await h.page.$eval('#cl-view-pic video', (el) => ({ src: el.getAttribute('src'), controls: el.controls, autoplay: el.autoplay, muted: el.muted }));
  assert.deepEqual(v, { src: 'morvi://asset/home/p/Videos/Morvi%20Overlay/2025-03-15_08-00-00.mp4', controls: true, autoplay: true, muted: false });
  await h.page.click('#cl-view-open');
  assert.deepEqual(f.opened, ['2025-03-15_08-00-00']);

  // Deleting the clip shown closes the viewer first.
  await h.page.keyboard.press('Escape');
  assert.equal(await h.page.isVisible('#cl-view'), false);
  await h.page.click(`${first} [data-act="view"]`);
  const del = `${first} [data-act="delete"]`;
  await h.page.$eval(del, (b) => b.click());
  assert.equal(await h.page.textContent(del), 'Delete?');
  assert.equal(f.clips.length, 2);
  await h.page.$eval(del, (b) => b.click());
  await h.page.waitForFunction(() => document.querySelectorAll('#cl-grid .clip-card').length === 1);
  assert.equal(await h.page.isVisible('#cl-view'), false);
  assert.equal(await h.page.$$eval('#cl-view-pic video', (x) => x.length), 0);

  await h.page.click('#cl-folder');
  assert.deepEqual(f.opened, ['2025-03-15_08-00-00', null]);
  // The plain browser has no morvi:// files to play; the real program does.
  assert.deepEqual(h.errors.filter((e) => !e.includes('ERR_UNKNOWN_URL_SCHEME')), []);
  await h.close();
});

test('a new clip reloads the page only while it is shown', async () => {
  const f = folder([]);
  const h = await open(f, 'home');
  const lists = () => h.calls.filter((c) => c.name === 'list_clips').length;
  const before = lists();
  await h.fire('clip-saved', '2025-03-15_08-00-00');
  await new Promise((r) => setTimeout(r, 100));
  assert.equal(lists(), before);
  await h.page.click('.nav[data-page="clips"]');
  await h.page.waitForSelector('#cl-grid .empty-row');
  assert.equal(await h.page.textContent('#cl-grid .empty-row'), 'No clips yet.');
  assert.equal(await h.page.textContent('#cl-count'), '');
  f.clips = [clip('2025-03-15_08-00-00')];
  await h.fire('clip-saved', '2025-03-15_08-00-00');
  await h.page.waitForSelector('#cl-grid .clip-card');
  await h.close();
});

test('the replay panel sends all five settings, follows the recorder and returns to the stored ones on failure', async () => {
  const f = folder([]);
  const h = await open(f, 'settings');
  await h.page.waitForFunction(() => document.getElementById('rp-status').textContent === 'Recording is off.');
  const dimmed = () => h.page.$$eval('#replay-panel .row.disabled', (rows) => rows.length);
  assert.equal(await dimmed(), 4);

  await h.page.click('#rp-enabled');
  await h.page.waitForFunction(() => document.getElementById('rp-status').textContent.startsWith('Ready'));
  assert.equal(await dimmed(), 0);
  assert.deepEqual(f.sent.at(-1), { enabled: true, seconds: 120, fps: 60, quality: 'medium', audio: true });

  await h.fire('replay-state', true);
  await h.page.waitForFunction(() => document.getElementById('rp-status').classList.contains('rec'));
  assert.equal(await h.page.textContent('#rp-status'), 'Recording (game in front).');

  await h.page.click('#rp-seconds button[data-v="45"]');
  await h.page.waitForFunction(() => document.querySelector('#rp-seconds .active')?.dataset.v === '45');
  assert.deepEqual(f.sent.at(-1), { enabled: true, seconds: 45, fps: 60, quality: 'medium', audio: true });
  await h.page.click('.nav[data-page="clips"]');
  assert.match(await h.page.textContent('#cl-hint'), /the last 45 seconds/);
  await h.page.click('.nav[data-page="settings"]');

  f.failSave = true;
  await h.page.click('#rp-quality button[data-v="high"]');
  await h.page.waitForFunction(() => document.getElementById('rp-status').textContent === 'Could not complete');
  assert.equal(await h.page.$eval('#rp-quality .active', (b) => b.dataset.v), 'medium');
  await h.page.click('#rp-audio');
  await h.page.waitForFunction(() => document.getElementById('rp-status').textContent === 'Could not complete');
  assert.equal(await h.page.isChecked('#rp-audio'), true);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a folder of clips: previews load only for cards in view, and let their player go', async () => {
  const pad = (n) => String(n).padStart(2, '0');
  const names = Array.from({ length: 40 }, (_, i) => `2025-03-15_08-${pad(59 - i)}-00`);
  const f = folder(names.map((n) => clip(n)));
  // Every clip a preview is loaded of, in order.
  const h = await openPage('/index.html', {
    commands: f.commands, storage: base,
    initScript: () => {
      window.__sources = [];
      const d = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'src');
      Object.defineProperty(HTMLMediaElement.prototype, 'src', {
        get() { return d.get.call(this); },
        set(v) { window.__sources.push(this.closest('#cl-view-pic') ? 'viewer' : decodeURIComponent(String(v)).match(/([^/]+)\.mp4/)?.[1]); d.set.call(this, v); },
      });
    },
  });
  await h.page.waitForFunction(() => document.getElementById('h-name').textContent === 'Me');
  await h.page.click('.nav[data-page="clips"]');
  await h.page.waitForSelector('#cl-grid .clip-card');
  const inView = () => h.page.$$eval('#cl-grid .clip-card', (cs) => cs.filter((c) => {
    const r = c.getBoundingClientRect();
    return r.bottom > 0 && r.top < innerHeight;
  }).map((c) => c.dataset.name));
  const top = await inView();
  await h.page.waitForFunction((n) => window.__sources.length >= n, top.length);
  await new Promise((r) => setTimeout(r, 300));
  assert.deepEqual(await h.page.evaluate(() => window.__sources), top, 'the cards in view, in order, each once');
  // This browser cannot play them: each player is let go after its failure.
  assert.equal(await h.page.$$eval('#cl-grid video[src]', (v) => v.length), 0);

  await h.page.$eval('.content', (box) => { box.scrollTop = box.scrollHeight; });
  await h.page.waitForFunction((last) => window.__sources.includes(last), names[39]);
  assert.equal(await h.page.$eval(`.clip-card[data-name="${names[39]}"] video`, (v) => v.dataset.src), `morvi://asset/home/p/Videos/Morvi%20Overlay/${names[39]}.mp4#t=1`);
  const bottom = await inView();
  await new Promise((r) => setTimeout(r, 300));
  const sources = await h.page.evaluate(() => window.__sources);
  assert.deepEqual(sources.slice(top.length), bottom);
  await h.close();
});
