// The replay recorder in the real program: a private sound server with a
// null output, the stand-in game drawing a frame counter while a child of it
// plays a tone and another program plays a different one. The clip key saves
// the game's frames and the game's tone only; the clips page plays the clip.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { makeHome, sleep, startGame, startProgram, until, xdotool } from './harness.mjs';

const GAME_HZ = 440;
const OTHER_HZ = 1250;

async function startSoundServer() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvi-pulse-'));
  fs.writeFileSync(path.join(dir, 'default.pa'),
    'load-module module-native-protocol-unix auth-anonymous=1\nload-module module-null-sink sink_name=null\nset-default-sink null\n');
  const proc = spawn('pulseaudio', ['-n', '-F', path.join(dir, 'default.pa'), '--daemonize=no', '--exit-idle-time=-1',
    '--use-pid-file=no', '--log-target=stderr', '--log-level=error'], {
    env: { PATH: process.env.PATH, HOME: dir, XDG_RUNTIME_DIR: dir, PULSE_RUNTIME_PATH: path.join(dir, 'pulse') },
    stdio: 'ignore',
  });
  const socket = path.join(dir, 'pulse', 'native');
  await until('sound server', () => fs.existsSync(socket));
  return {
    server: `unix:${socket}`,
    dir,
    stop() { try { proc.kill('SIGKILL'); } catch (_) {} fs.rmSync(dir, { recursive: true, force: true }); },
  };
}

// A long sine, raw 48 kHz stereo s16le.
function toneFile(dir, hz) {
  const file = path.join(dir, `tone-${hz}.raw`);
  const frames = 48000 * 60;
  const b = Buffer.alloc(frames * 4);
  for (let i = 0; i < frames; i++) {
    const v = Math.round(10000 * Math.sin((2 * Math.PI * hz * i) / 48000));
    b.writeInt16LE(v, i * 4);
    b.writeInt16LE(v, i * 4 + 2);
  }
  fs.writeFileSync(file, b);
  return file;
}

const playCommand = (file) => `exec pacat --playback --raw --format=s16le --rate=48000 --channels=2 --latency-msec=20 ${file}`;

// Power of `hz` in mono-read s16le samples (left channel), Goertzel.
function tonePower(pcm, hz) {
  const n = Math.floor(pcm.length / 4);
  const k = 2 * Math.cos((2 * Math.PI * hz) / 48000);
  let s1 = 0; let s2 = 0;
  for (let i = 0; i < n; i++) {
    const s0 = pcm.readInt16LE(i * 4) / 32768 + k * s1 - s2;
    s2 = s1; s1 = s0;
  }
  return (s1 * s1 + s2 * s2 - k * s1 * s2) / (n * n);
}

function probe(file) {
  return JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_entries',
    'stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels:format=duration', '-of', 'json', file],
  { encoding: 'utf8' }));
}

// The counter of every frame: 16 blocks across the top half, read from a
// 64 × 36 grey picture of each frame.
function frameCounters(file) {
  const raw = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-vf', 'scale=64:36', '-f', 'rawvideo', '-pix_fmt', 'gray', '-'],
    { maxBuffer: 1 << 28 });
  const size = 64 * 36;
  const out = [];
  for (let f = 0; f + size <= raw.length; f += size) {
    let v = 0;
    for (let b = 0; b < 16; b++) v = (v << 1) | (raw[f + 9 * 64 + b * 4 + 2] > 128 ? 1 : 0);
    out.push(v);
  }
  return out;
}

test('replay: recording follows the game in front, the clip key saves the game picture and its sound only, and the clips page plays it', async () => {
  const sound = await startSoundServer();
  const { home, runtime } = makeHome({
    '.local/share/com.morvi.overlay/replay.json': JSON.stringify({ enabled: true, seconds: 30, fps: 30, quality: 'low', audio: true }),
  });
  const app = await startProgram({ home: { home, runtime }, env: { PULSE_SERVER: sound.server } });
  const other = spawn('/bin/sh', ['-c', playCommand(toneFile(sound.dir, OTHER_HZ))],
    { env: { PATH: process.env.PATH, PULSE_SERVER: sound.server }, stdio: 'ignore' });
  let game;
  try {
    await app.waitForPage('index.html');
    await app.waitForPage('toast.html');
    const states = 'window.__replayStates';
    await app.evaluate('index.html', `import('/assets/bridge.js').then(m => { ${states} = []; m.listen('replay-state', e => ${states}.push(e.payload)); m.listen('replay-error', e => ${states}.push('error: ' + e.payload)); })`);
    assert.equal((await app.invoke('index.html', 'replay_recording')).value, false);

    game = await startGame(app.display, {
      x: 0, y: 0, width: 640, height: 360,
      env: { TEST_GAME_COUNTER: '1', TEST_GAME_SOUND: playCommand(toneFile(sound.dir, GAME_HZ)), PULSE_SERVER: sound.server },
    });
    await until('recording', async () => (await app.invoke('index.html', 'replay_recording')).value === true, 15000);
    assert.deepEqual(await app.evaluate('index.html', states), [true]);

    // Behind another window the recorder stops; back in front it runs again
    // and keeps what it had.
    game.send('unfocus');
    await until('stopped', async () => (await app.invoke('index.html', 'replay_recording')).value === false);
    game.send('focus');
    await until('recording again', async () => (await app.invoke('index.html', 'replay_recording')).value === true);
    assert.deepEqual(await app.evaluate('index.html', states), [true, false, true]);

    // Long enough for the null output's late start of the sound.
    await sleep(7000);
    await app.evaluate('index.html', 'window.__clips = []; import("/assets/bridge.js").then(m => m.listen("clip-saved", e => window.__clips.push(e.payload)))');
    await app.evaluate('toast.html', 'window.__toasts = []; import("/assets/bridge.js").then(m => m.listen("toast", e => window.__toasts.push(e.payload)))');
    xdotool(app.display, 'keydown', 'F7');
    await sleep(150);
    xdotool(app.display, 'keyup', 'F7');
    const name = await until('clip saved', async () => (await app.evaluate('index.html', 'window.__clips[0] ?? null')), 20000);
    const clip = path.join(home, 'Videos', 'Morvi Overlay', `${name}.mp4`);
    assert.ok(fs.existsSync(clip));
    const meta = JSON.parse(fs.readFileSync(path.join(home, 'Videos', 'Morvi Overlay', `${name}.json`), 'utf8'));
    assert.ok(meta.seconds > 6 && meta.seconds < 12, String(meta.seconds));

    const p = probe(clip);
    const v = p.streams.find((s) => s.codec_type === 'video');
    const a = p.streams.find((s) => s.codec_type === 'audio');
    assert.deepEqual([v.codec_name, v.width, v.height, v.r_frame_rate], ['h264', 640, 360, '30/1']);
    assert.deepEqual([a.codec_name, a.sample_rate, a.channels], ['aac', '48000', 2]);

    // The game's frames at the chosen rate: its counter only moves on.
    const counters = frameCounters(clip);
    const duration = Number(p.format.duration);
    assert.ok(Math.abs(counters.length - duration * 30) < duration * 30 * 0.1, `${counters.length} frames in ${duration} s`);
    let forward = 0;
    for (let i = 1; i < counters.length; i++) {
      assert.ok(counters[i] >= counters[i - 1], `frame ${i}: ${counters[i - 1]} then ${counters[i]}`);
      if (counters[i] > counters[i - 1]) forward += 1;
    }
    assert.ok(forward > 0.9 * (counters.length - 1), `${forward} of ${counters.length - 1} frames moved on`);

    // The last two seconds of sound: the game's tone, not the other one.
    const pcm = execFileSync('ffmpeg', ['-v', 'error', '-i', clip, '-f', 's16le', '-ac', '2', '-ar', '48000', '-'], { maxBuffer: 1 << 27 });
    const tail = pcm.subarray(pcm.length - 2 * 48000 * 4);
    const gameP = tonePower(tail, GAME_HZ); const otherP = tonePower(tail, OTHER_HZ);
    assert.ok(gameP > 0.005, `game ${gameP} other ${otherP}`);
    assert.ok(otherP < gameP / 500, `game ${gameP} other ${otherP}`);

    // The toast told the length (recording had just started: shorter than
    // the 30 s asked for); the clips page lists it and plays it from its file.
    const toasts = await app.evaluate('toast.html', 'window.__toasts');
    const r = Math.round(meta.seconds);
    assert.deepEqual(toasts, [{ icon: 'video', title: 'clip_saved_short', sub: `0:${String(r).padStart(2, '0')} / 0:30` }]);
    await app.evaluate('index.html', 'document.querySelector(\'.nav[data-page="clips"]\').click()');
    await until('card', async () => app.evaluate('index.html', `Boolean(document.querySelector('#cl-grid .clip-card[data-name="${name}"]'))`));
    // Its preview is a small picture of the frame at one second, shown as the card's poster.
    await until('preview', async () => app.evaluate('index.html', `(async () => {
      const p = document.querySelector('#cl-grid .clip-card[data-name="${name}"] video').poster;
      if (!p.startsWith('data:image/jpeg;base64,')) return false;
      const img = new Image();
      img.src = p;
      await img.decode();
      return img.naturalWidth === 480 && img.naturalHeight === 270;
    })()`), 15000);
    const played = await app.evaluate('index.html', `new Promise((resolve) => {
      document.querySelector('#cl-grid .clip-card [data-act="view"]').click();
      const v = document.querySelector('#cl-view-pic video');
      v.muted = true;
      const t0 = Date.now();
      const check = () => {
        if (v.error) return resolve({ error: v.error.code });
        if (v.currentTime > 0.5) return resolve({ duration: v.duration, width: v.videoWidth, height: v.videoHeight });
        if (Date.now() - t0 > 10000) return resolve({ stuck: v.readyState, network: v.networkState });
        setTimeout(check, 100);
      };
      v.play().catch(() => {});
      check();
    })`, 20000);
    assert.equal(played.width, 640, JSON.stringify(played));
    assert.equal(played.height, 360);
    assert.ok(Math.abs(played.duration - duration) < 0.5, JSON.stringify(played));
    // A path outside the clips folder is not served.
    const outside = await app.evaluate('index.html', `fetch('morvi://asset${path.join(home, '.config', 'user-dirs.dirs')}').then(() => 'served', () => 'refused')`);
    assert.equal(outside, 'refused');
  } finally {
    if (game) { game.send('quit'); await sleep(200); game.stop(); }
    try { other.kill('SIGKILL'); } catch (_) {}
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
    sound.stop();
  }
});
