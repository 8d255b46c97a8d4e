// Real desktops for the over-the-game checks: an Xvfb with one of Debian's
// window managers on it, or weston nested in an Xvfb with its XWayland. The
// program and the stand-in game run on `display`; what the player sees is
// read from `screen` (the Xvfb, where weston draws its output too), and the
// player's mouse and keys are sent there.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { sleep, startXvfb, until } from './harness.mjs';

const has = (bin) => {
  try {
    execFileSync('sh', ['-c', `command -v ${bin}`], { stdio: 'ignore' });
    return true;
  } catch (_) {
    return false;
  }
};

// How each manager is started with its own defaults, and the program that
// must be there for it.
const managers = {
  openbox: { bin: 'openbox', args: ['--sm-disable'] },
  fluxbox: { bin: 'fluxbox', args: [] },
  icewm: { bin: 'icewm', args: [] },
  kwin: { bin: 'kwin_x11', args: [], dbus: true },
  xfwm4: { bin: 'xfwm4', args: [], dbus: true },
  mutter: { bin: 'mutter', args: ['--x11', '--replace'], dbus: true },
  weston: { bin: 'weston', wayland: true },
  // KDE's and GNOME's Wayland compositors, nested in the Xvfb, with the
  // XWayland they start: their own code manages the X11 windows there.
  // KWin's is run only when named: over a full-screen window it does not
  // draw a window of ours again once it was hidden (the README says so),
  // which leaves the later checks of a run to chance.
  'kwin-wayland': { bin: 'kwin_wayland', nested: true, dbus: true, named: true },
  'mutter-wayland': { bin: 'mutter', nested: true, dbus: true },
};

// Starts a nested compositor with a child that tells the X11 display its
// XWayland listens on (the compositor hands it DISPLAY, and mutter an
// XAUTHORITY of its own: the child lets the same user in without it, as an
// X server of the user's own session does).
function nestedArgs(name, home, socket, tell, width, height) {
  // The child's number comes first: the compositor starts it in a group of
  // its own, which the desktop's end must reach too.
  const child = ['sh', '-c', `echo $$ > '${tell}.pid'; xhost +si:localuser:"$(id -un)" >/dev/null; echo "$DISPLAY" > '${tell}'; exec sleep 100000`];
  if (name === 'kwin-wayland') {
    // A copy without the file's capabilities, which keep it from starting
    // inside a container; nested, kwin needs none of them.
    const copy = path.join(home, 'kwin_wayland');
    fs.copyFileSync('/usr/bin/kwin_wayland', copy);
    fs.chmodSync(copy, 0o755);
    // Each program kwin starts is one command line.
    const line = child.map((a) => `'${a.replace(/'/g, "'\\''")}'`).join(' ');
    return [copy, ['--xwayland', `--socket=${socket}`, `--width=${width}`, `--height=${height}`, line]];
  }
  return ['mutter', ['--wayland', '--nested', '--wayland-display', socket, '--', ...child]];
}

// Those run when none is named.
export const desktopNames = Object.keys(managers).filter((n) => !managers[n].named);
export const desktopAvailable = (name) => Boolean(managers[name]) && has(managers[name].bin);

function spawnLogged(bin, args, env, logFile) {
  const out = fs.openSync(logFile, 'w');
  const proc = spawn(bin, args, { env, stdio: ['ignore', out, out], detached: true });
  fs.closeSync(out);
  return proc;
}

// Ends a process started here and whatever it started (its own group).
function endGroup(proc) {
  try { process.kill(-proc.pid, 'SIGKILL'); } catch (_) {}
}

function rootHas(display, prop) {
  try {
    const out = execFileSync('xprop', ['-display', display, '-root', prop], { encoding: 'utf8' });
    return !/not found|no such atom/.test(out);
  } catch (_) {
    return false;
  }
}

// `layout`: setxkbmap's arguments for the player's keyboard (the Xvfb's),
// which weston also gives to its XWayland.
export async function startDesktop(name, { width = 1280, height = 800, layout } = {}) {
  const spec = managers[name];
  const home = fs.mkdtempSync(path.join(os.tmpdir(), `morvi-${name}-`));
  const runtime = path.join(home, 'run');
  fs.mkdirSync(runtime, { mode: 0o700 });
  // -noreset: the layout outlives the client that set it.
  const x = await startXvfb(layout ? { args: ['-noreset'] } : {});
  if (layout) execFileSync('setxkbmap', ['-display', x.display, ...layout]);
  const procs = [];
  const env = {
    PATH: process.env.PATH, HOME: home, XDG_RUNTIME_DIR: runtime, LANG: 'C.UTF-8',
    XDG_CONFIG_HOME: path.join(home, '.config'), XDG_DATA_HOME: path.join(home, '.local/share'),
  };
  const log = path.join(home, `${name}.log`);
  let display = x.display;
  let sessionEnv = {};
  const stop = () => {
    for (const end of procs.reverse()) end();
    x.stop();
    fs.rmSync(home, { recursive: true, force: true });
  };
  try {
    if (spec.dbus) {
      // A session bus of its own, as a desktop session has.
      const addr = execFileSync('dbus-daemon', ['--session', '--fork', '--print-address=1', '--print-pid=1'],
        { env: { ...env, DISPLAY: x.display }, encoding: 'utf8' }).trim().split('\n');
      const pid = Number(addr[1]);
      procs.push(() => { try { process.kill(pid, 'SIGKILL'); } catch (_) {} });
      sessionEnv.DBUS_SESSION_BUS_ADDRESS = addr[0];
    }
    if (spec.wayland) {
      const socket = `wayland-morvi-${process.pid}-${Date.now() % 100000}`;
      procs.push(endGroup.bind(null, spawnLogged('weston', ['--backend=x11-backend.so', '--use-pixman', `--width=${width}`,
        `--height=${height}`, '--xwayland', `--socket=${socket}`, '--idle-time=0'],
      { ...env, DISPLAY: x.display }, log)));
      // Weston names its XWayland display in its log once the server listens.
      const n = await until('weston\'s XWayland', () => {
        const m = fs.readFileSync(log, 'utf8').match(/xserver listening on display (:\d+)/i);
        return m && m[1];
      }, 20000);
      display = n;
      sessionEnv = { ...sessionEnv, WAYLAND_DISPLAY: socket, XDG_SESSION_TYPE: 'wayland' };
      // XWayland starts on the first client: wait until it answers.
      await until('XWayland answers', () => {
        try {
          execFileSync('xprop', ['-display', display, '-root', '_NET_SUPPORTING_WM_CHECK'], { stdio: 'ignore', timeout: 5000 });
          return true;
        } catch (_) { return false; }
      }, 20000);
    } else if (spec.nested) {
      const socket = `wayland-morvi-${process.pid}-${Date.now() % 100000}`;
      const tell = path.join(home, 'xwayland-display');
      const [bin, args] = nestedArgs(name, home, socket, tell, width, height);
      procs.push(endGroup.bind(null, spawnLogged(bin, args,
        { ...env, ...sessionEnv, DISPLAY: x.display, MUTTER_DEBUG_DUMMY_MODE_SPECS: `${width}x${height}` }, log)));
      procs.push(() => {
        const pid = fs.existsSync(`${tell}.pid`) ? Number(fs.readFileSync(`${tell}.pid`, 'utf8')) : 0;
        if (pid > 0) try { process.kill(pid, 'SIGKILL'); } catch (_) {}
      });
      display = await until(`${name}'s XWayland`, () => fs.existsSync(tell) && fs.readFileSync(tell, 'utf8').trim(), 30000);
      sessionEnv = { ...sessionEnv, WAYLAND_DISPLAY: socket, XDG_SESSION_TYPE: 'wayland' };
      // The pointer enters the compositor's output once, as a hand on the
      // mouse does: mutter takes no press where it has not seen it move.
      execFileSync('xdotool', ['mousemove', '5', '5', 'sleep', '0.2', 'mousemove', '15', '15'], { env: { ...process.env, DISPLAY: x.display } });
    } else {
      procs.push(endGroup.bind(null, spawnLogged(spec.bin, spec.args, { ...env, ...sessionEnv, DISPLAY: x.display }, log)));
      await until(`${name} running`, () => rootHas(x.display, '_NET_SUPPORTING_WM_CHECK'), 20000);
    }
    await until(`${name} settled`, () => rootHas(display, '_NET_SUPPORTING_WM_CHECK'), 20000);
    await sleep(500);
  } catch (e) {
    const text = fs.existsSync(log) ? fs.readFileSync(log, 'utf8').slice(-2000) : '';
    stop();
    throw new Error(`${e.message}\n${name} log:\n${text}`);
  }
  return {
    // Input goes where a player's would: to the X server the desktop runs
    // on (weston hears it there and hands it to its XWayland clients).
    name, display, screen: x.display, input: spec.wayland ? display : x.display, env: sessionEnv, width, height, stop,
    log: () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : ''),
  };
}

// The colour the player sees at a point of the screen, [r, g, b].
export function pixelAt(screen, px, py) {
  const raw = execFileSync('import', ['-display', screen, '-window', 'root', '-crop', `1x1+${px}+${py}`, '-depth', '8', 'rgb:-']);
  return [raw[0], raw[1], raw[2]];
}

// A window's area on the screen (xwininfo's absolute position and size).
export function windowArea(display, id) {
  const out = execFileSync('xwininfo', ['-display', display, '-id', String(id)], { encoding: 'utf8' });
  const num = (label) => Number(out.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return {
    x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height'),
    overrideRedirect: /Override Redirect State: yes/.test(out), mapped: /Map State: IsViewable/.test(out),
  };
}
