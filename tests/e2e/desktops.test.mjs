// The windows over the game on real desktops: Debian's window managers with
// their defaults and weston's XWayland, a stand-in game that asks for full
// screen before it maps and is focused by the window manager. What is above
// what is read from the screen itself, as the player sees it.
//
// Every desktop that is installed, or those MORVI_DESKTOPS names (a comma list;
// kwin-wayland only so).
import { test } from 'node:test';
import { execFileSync } from 'node:child_process';
import assert from 'node:assert/strict';
import { sleep, startGame, startProgram, until, xdotool } from './harness.mjs';
import { desktopAvailable, desktopNames, pixelAt, startDesktop, windowArea } from './desktops.mjs';

const wanted = (process.env.MORVI_DESKTOPS || 'all').trim();
const chosen = wanted === 'all' ? desktopNames : wanted.split(',').map((s) => s.trim()).filter(Boolean);

// What a desktop cannot do, as the README says. Weston's shell draws a
// full-screen window above every X11 window of other programs, whatever
// they ask for, and its window manager puts the X11 keyboard focus back
// wherever a program moved it by itself.
// KWin as KDE's Wayland compositor (5.27, nested) draws one of ours over
// the active full-screen game only the first time it is shown: hidden and
// shown again, it is not drawn. It draws no other X11 window over a
// full-screen one either (override-redirect or managed, of the notification
// type too), and it gives the keyboard to none of ours.
const limits = {
  weston: { above: false, aboveAfterClick: false, priceAndToastAbove: false, priceKeyboardBack: false },
  'kwin-wayland': { aboveAfterReactivation: false, priceKeyboardBack: false },
};
// Under weston the test's synthetic input reaches its XWayland clients but
// not weston itself, so what weston does with the pointer (moving windows,
// activating one on a click) cannot be driven from here.
const wmDriven = ['mainDrags', 'overlayDrags', 'aboveAfterReactivation'];

const GREEN = [0, 255, 0]; // the stand-in game's full-screen colour
const ourTitles = ['Halvane - Guide', 'Halvane Trade', 'Halvane Evaluate', 'Halvane Toast'];

const windowOp = (app, op) => app.evaluate('index.html', `import('/assets/bridge.js').then((m) => m.windowOp('${op}'))`);

function xprop(display, args) {
  try { return execFileSync('xprop', ['-display', display, ...args], { encoding: 'utf8' }); } catch (_) { return ''; }
}

// The program's own window of that title, not a frame the manager named after it.
function findWindow(display, title) {
  const ids = xdotool(display, 'search', '--name', `^${title}$`).trim().split('\n').filter(Boolean).map(Number);
  return ids.find((id) => /= \d+/.test(xprop(display, ['-id', String(id), '_NET_WM_PID']))) ?? ids[0];
}

function clientList(display) {
  const text = xprop(display, ['-root', '_NET_CLIENT_LIST']);
  return new Set((text.match(/0x[0-9a-f]+/gi) || []).map((h) => Number(h)));
}

// A point inside the window's page that is drawn on (its header).
function probe(area) {
  return [area.x + Math.min(40, area.width >> 1), area.y + Math.min(12, area.height >> 1)];
}

async function drawnOver(desk, display, id) {
  const area = windowArea(display, id);
  const [px, py] = probe(area);
  const seen = pixelAt(desk.screen, px, py);
  return seen.join() !== GREEN.join();
}

// A press at the point, a move by a hand's way in two steps, a release: the
// window has moved with the pointer.
async function dragsBy(desk, id, [px, py], dx = 60, dy = 30) {
  const display = desk.display;
  const before = windowArea(display, id);
  // The first step, past the few pixels a click may tremble, starts the
  // move; from there on the window follows the pointer.
  const [sx, sy] = [px + 6, py + 6];
  xdotool(desk.input, 'mousemove', String(px), String(py), 'mousedown', '1', 'sleep', '0.1',
    'mousemove', String(sx), String(sy), 'sleep', '0.3',
    'mousemove', String(sx + dx / 3), String(sy + dy / 3), 'sleep', '0.1',
    'mousemove', String(sx + dx), String(sy + dy), 'sleep', '0.2', 'mouseup', '1');
  let moved = null;
  try {
    return await until('moved', () => {
      const after = windowArea(display, id);
      moved = [after.x - before.x, after.y - before.y];
      // Some managers land a pixel short of the pointer.
      return Math.abs(moved[0] - dx) <= 2 && Math.abs(moved[1] - dy) <= 2;
    }, 3000);
  } catch (_) {
    throw new Error(`moved by ${moved} instead of ${[dx, dy]}`);
  }
}

async function check(results, name, fn) {
  if (results.skip?.includes(name)) return;
  try {
    results[name] = Boolean(await fn());
  } catch (e) {
    results[name] = false;
    results.errors = [...(results.errors || []), `${name}: ${e.message.split('\n')[0]}`];
  }
}

async function overTheGame(desk) {
  const r = { skip: desk.input === desk.display && desk.display !== desk.screen ? wmDriven : [] };
  const app = await startProgram({ display: desk.display, env: desk.env });
  let game;
  try {
    await app.waitForPage('index.html');
    await app.waitForPage('overlay.html');
    await app.waitForPage('trade.html');
    await sleep(500);

    // The main window's own title bar: a double click maximises and restores.
    const main = findWindow(desk.display, 'Halvane');
    const titleBarPoint = () => {
      const a = windowArea(desk.display, main);
      return [a.x + 150, a.y + 16];
    };
    await check(r, 'dblclickMaximises', async () => {
      const [tx, ty] = titleBarPoint();
      xdotool(desk.input, 'mousemove', String(tx), String(ty), 'click', '--repeat', '2', '--delay', '120', '1');
      return until('maximised', () => windowOp(app, 'is_maximized'), 4000);
    });
    await check(r, 'dblclickRestores', async () => {
      await sleep(400);
      const [tx, ty] = titleBarPoint();
      xdotool(desk.input, 'mousemove', String(tx), String(ty), 'click', '--repeat', '2', '--delay', '120', '1');
      return until('restored', async () => !(await windowOp(app, 'is_maximized')), 4000);
    });

    // Pressed and moved, the title bar moves the window.
    await sleep(700);  // a press now would count as the third of a click
    await check(r, 'mainDrags', () => dragsBy(desk, main, titleBarPoint()));

    game = await startGame(desk.display, { width: 800, height: 600, env: { TEST_GAME_FULLSCREEN: '1' } });
    await check(r, 'gameFocusedByWm', () => game.waitFor((l) => 'focused' in l, 8000));
    const gameArea = windowArea(desk.display, game.window);
    r.gameFullScreen = gameArea.width > 800 && gameArea.height > 600;

    const overlay = findWindow(desk.display, 'Halvane - Guide');
    const trade = findWindow(desk.display, 'Halvane Trade');
    await check(r, 'shown', async () => {
      await until('overlay page shown', async () => (await app.evaluate('overlay.html', 'document.visibilityState')) === 'visible', 8000);
      await app.invoke('trade.html', 'set_trade_visible', { visible: true });
      await until('trade page shown', async () => (await app.evaluate('trade.html', 'document.visibilityState')) === 'visible', 8000);
      await sleep(700);
      return windowArea(desk.display, overlay).mapped && windowArea(desk.display, trade).mapped;
    });
    const bothAbove = async () => (await drawnOver(desk, desk.display, overlay)) && (await drawnOver(desk, desk.display, trade));
    await check(r, 'above', bothAbove);

    // The player clicks the game, away from the program's windows.
    const gamePoint = [gameArea.x + (gameArea.width >> 1), gameArea.y + gameArea.height - 60];
    await check(r, 'aboveAfterClick', async () => {
      xdotool(desk.input, 'mousemove', String(gamePoint[0]), String(gamePoint[1]), 'click', '1');
      await game.waitFor((l) => 'click' in l, 3000);
      await sleep(600);
      return bothAbove();
    });

    // A toast (the clip key with the replay off) and the price window.
    await check(r, 'priceAndToastAbove', async () => {
      xdotool(desk.input, 'key', 'F7');
      await until('toast shown', async () => (await app.evaluate('toast.html', 'document.visibilityState')) === 'visible', 4000);
      await sleep(300);
      const toastAbove = await drawnOver(desk, desk.display, findWindow(desk.display, 'Halvane Toast'));
      await app.invoke('price.html', 'set_price_visible', { visible: true });
      await until('price shown', async () => (await app.evaluate('price.html', 'document.visibilityState')) === 'visible', 6000);
      await sleep(700);
      const priceAbove = await drawnOver(desk, desk.display, findWindow(desk.display, 'Halvane Evaluate'));
      await app.invoke('price.html', 'set_price_visible', { visible: false });
      return toastAbove && priceAbove;
    });

    await check(r, 'keyboardStaysWithGame', async () => {
      // A click on the (unlocked) overlay leaves the keyboard with the game.
      const [ox, oy] = probe(windowArea(desk.display, overlay));
      xdotool(desk.input, 'mousemove', String(ox), String(oy + 60), 'click', '1');
      await sleep(400);
      xdotool(desk.input, 'key', 'k');
      await game.waitFor((l) => l.key === 'k', 3000);
      return true;
    });

    // A hotkey of the game's: F5 held by hand types /hideout into it.
    await check(r, 'f5ReachesGame', async () => {
      xdotool(desk.input, 'keydown', 'F5', 'sleep', '0.15', 'keyup', 'F5');
      await game.waitFor(() => game.typed().includes('/hideout\n'), 5000);
      return true;
    });

    // The price window takes the keyboard when its page asks (a field was
    // clicked): Escape then reaches the page, which closes it, and the game
    // has the keyboard back.
    await check(r, 'priceKeyboardBack', async () => {
      await app.invoke('price.html', 'set_price_visible', { visible: true });
      await until('price shown', async () => (await app.evaluate('price.html', 'document.visibilityState')) === 'visible', 6000);
      await app.evaluate('price.html', "import('/assets/bridge.js').then((m) => m.windowOp('set_focus'))");
      await sleep(400);
      xdotool(desk.input, 'key', 'Escape');
      await until('price closed by its page', async () => (await app.evaluate('price.html', 'document.visibilityState')) === 'hidden', 4000);
      xdotool(desk.input, 'key', 'j');
      await game.waitFor((l) => l.key === 'j', 3000);
      return !game.lines.some((l) => l.key === 'Escape');
    });

    // The overlay bypasses the manager, so it follows the pointer itself.
    await check(r, 'overlayDrags', () => dragsBy(desk, overlay, probe(windowArea(desk.display, overlay))));

    await check(r, 'outOfTaskbar', () => {
      const listed = clientList(desk.display);
      return ourTitles.every((t) => {
        const id = findWindow(desk.display, t);
        if (!listed.has(id)) return true;
        const states = xprop(desk.display, ['-id', String(id), '_NET_WM_STATE']);
        return /SKIP_TASKBAR/.test(states) && /SKIP_PAGER/.test(states);
      });
    });

    await check(r, 'lockedClickThrough', async () => {
      await app.invoke('overlay.html', 'set_locked', { locked: true });
      await until('lock class', () => app.evaluate('overlay.html', "document.body.classList.contains('locked')"));
      await sleep(300);
      const [ox, oy] = probe(windowArea(desk.display, overlay));
      const clicks = game.lines.filter((l) => 'click' in l).length;
      xdotool(desk.input, 'mousemove', String(ox), String(oy + 60), 'click', '1');
      const click = await until('click reached the game', () => game.lines.filter((l) => 'click' in l)[clicks], 3000);
      return click.x === ox && click.y === oy + 60;
    });

    // Another program comes in front, then the player clicks the game again.
    await check(r, 'aboveAfterReactivation', async () => {
      game.send('unfocus');
      await until('overlay hidden', async () => (await app.evaluate('overlay.html', 'document.visibilityState')) === 'hidden', 6000);
      xdotool(desk.input, 'mousemove', String(gamePoint[0]), String(gamePoint[1]), 'click', '1');
      await until('overlay back', async () => (await app.evaluate('overlay.html', 'document.visibilityState')) === 'visible', 6000);
      await sleep(700);
      return bothAbove();
    });

    assert.deepEqual(await app.quit(), { code: 0, signal: null });
  } finally {
    if (game) game.stop();
    await app.stop();
  }
  return r;
}

for (const name of chosen) {
  test(`over the full-screen game on ${name}`, { skip: !desktopAvailable(name) && `${name} is not installed` }, async () => {
    // A manager that did not come up is given one more try (a busy machine).
    const desk = await startDesktop(name).catch(() => startDesktop(name));
    let r;
    try {
      r = await overTheGame(desk);
    } finally {
      desk.stop();
    }
    console.log(`# ${name}: ${JSON.stringify(r)}`);
    const { errors, skip, ...got } = r;
    const want = Object.fromEntries(Object.keys(got).map((k) => [k, limits[name]?.[k] ?? true]));
    assert.deepEqual(got, want, (errors || []).join('\n'));
  });
}

test('on a Wayland session the program runs on X11 and says so once; without XWayland it says why it cannot start', async () => {
  // Qt's Wayland plugin is installed, and the player's setting asks for it.
  const wayland = { WAYLAND_DISPLAY: 'wayland-morvi-none', XDG_SESSION_TYPE: 'wayland', QT_QPA_PLATFORM: 'wayland' };
  const app = await startProgram({ env: wayland });
  try {
    await app.waitForPage('index.html');
    assert.ok(xdotool(app.display, 'search', '--name', '^Halvane$').trim(), 'an X11 main window');
    assert.deepEqual(await app.quit(), { code: 0, signal: null });
    assert.equal(app.stderr.join('').match(/running on X11 through XWayland/g)?.length, 1, app.stderr.join(''));
  } finally {
    await app.stop();
  }
  const lost = await startProgram({ env: { ...wayland, DISPLAY: '' } });
  try {
    assert.deepEqual(await lost.exited, { code: 1, signal: null });
    assert.match(lost.stderr.join(''), /cannot start: DISPLAY is not set; .* with XWayland/);
  } finally {
    await lost.stop();
  }
});
