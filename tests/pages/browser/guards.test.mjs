import { test, describe, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, shutdown } from '../harness.mjs';

after(shutdown);

// The toast page itself has no guards; importing the window module into it
// gives a bare page with exactly the guards and nothing else listening.
async function guardedPage() {
  const h = await openPage('/toast.html');
  await h.page.evaluate(async () => {
    await import('/assets/window.js');
    document.body.insertAdjacentHTML('beforeend',
      '<input id="in" type="number"><textarea id="ta"></textarea><p id="plain">text</p>' +
      '<header id="bar" data-drag-region><span id="label" data-drag-region>title</span><b id="inner">x</b>' +
      '<button id="btn"><i id="btn-icon">i</i></button></header>');
    // Seen after the guards; the page's own handlers must still get every key.
    window.seen = [];
    document.getElementById('plain').tabIndex = 0;
    window.addEventListener('keydown', (e) => window.seen.push({ key: e.key, prevented: e.defaultPrevented }));
    window.addEventListener('contextmenu', (e) => window.seen.push({ menu: e.target.id, prevented: e.defaultPrevented }));
  });
  return h;
}

describe('page guards', () => {
  test('no context menu outside text fields', async () => {
    const h = await guardedPage();
    for (const id of ['in', 'ta', 'plain', 'bar']) await h.page.click('#' + id, { button: 'right' });
    const seen = await h.page.evaluate(() => window.seen);
    assert.deepEqual(seen, [
      { menu: 'in', prevented: false },
      { menu: 'ta', prevented: false },
      { menu: 'plain', prevented: true },
      { menu: 'bar', prevented: true },
    ]);
    assert.deepEqual(h.errors, []);
    await h.close();
  });

  test('reload, print, find and history keys are swallowed but still reach the page', async () => {
    const h = await guardedPage();
    const cases = [
      ['F5', true], ['Shift+F5', true], ['Control+F5', true],
      ['Control+r', true], ['Control+Shift+R', true], ['Meta+r', true],
      ['Control+p', true], ['Control+f', true], ['Meta+f', true],
      ['Alt+ArrowLeft', true], ['Alt+ArrowRight', true],
      ['r', false], ['ArrowLeft', false], ['Control+c', false], ['Control+a', false], ['Alt+ArrowUp', false], ['F6', false],
    ];
    await h.page.focus('#plain');
    for (const [combo, want] of cases) {
      await h.page.evaluate(() => { window.seen = []; });
      await h.page.keyboard.press(combo);
      const seen = await h.page.evaluate(() => window.seen);
      const last = seen[seen.length - 1];
      assert.ok(last, `${combo} never reached the page`);
      assert.equal(last.prevented, want, combo);
    }
    assert.deepEqual(h.errors, []);
    await h.close();
  });

  test('importing the module twice installs the guards once', async () => {
    const h = await guardedPage();
    const count = await h.page.evaluate(async () => {
      const m = await import('/assets/window.js');
      m.installPageGuards();
      let calls = 0;
      const real = Event.prototype.preventDefault;
      Event.prototype.preventDefault = function () { calls++; return real.call(this); };
      document.getElementById('plain').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
      Event.prototype.preventDefault = real;
      return calls;
    });
    assert.equal(count, 1);
    await h.close();
  });
});

describe('drag regions', () => {
  test('a press that moves on the region drags the window, a double click maximises, controls stay clickable', async () => {
    const h = await guardedPage();
    const ops = async (action) => {
      h.windowOps.length = 0;
      await action();
      await h.page.waitForTimeout(50);
      return h.windowOps.map((o) => o.op);
    };
    // Pressed, moved past a few pixels with the button held: dragged once.
    const drag = (sel, dx, dy) => async () => {
      const box = await h.page.locator(sel).boundingBox();
      const x = box.x + 3, y = box.y + box.height / 2;
      await h.page.mouse.move(x, y);
      await h.page.mouse.down();
      for (let i = 1; i <= 4; i++) await h.page.mouse.move(x + (dx * i) / 4, y + (dy * i) / 4);
      await h.page.mouse.up();
    };
    assert.deepEqual(await ops(drag('#label', 40, 10)), ['start_dragging']);
    assert.deepEqual(await ops(drag('#inner', 0, -30)), ['start_dragging']);
    // A hand's tremble while clicking is no drag.
    assert.deepEqual(await ops(drag('#label', 2, 1)), []);
    assert.deepEqual(await ops(() => h.page.click('#label')), []);
    assert.deepEqual(await ops(drag('#btn-icon', 40, 0)), []);
    assert.deepEqual(await ops(drag('#plain', 40, 0)), []);
    assert.deepEqual(await ops(() => h.page.click('#bar', { button: 'right' })), []);
    // The double click reaches the page whole: it maximises, and nothing
    // took the pointer away in between.
    assert.deepEqual(await ops(() => h.page.dblclick('#label')), ['toggle_maximize']);
    assert.deepEqual(await ops(() => h.page.dblclick('#btn')), []);
    // A move with the button already up (released outside the page) drags nothing.
    assert.deepEqual(await ops(async () => {
      const box = await h.page.locator('#label').boundingBox();
      await h.page.mouse.move(box.x + 3, box.y + 3);
      await h.page.mouse.down();
      await h.page.dispatchEvent('#label', 'mousemove', { buttons: 0, screenX: 500, screenY: 500 });
      await h.page.mouse.up();
    }), []);
    await h.close();
  });
});

describe('window interface', () => {
  test('each operation reaches the native side with its arguments', async () => {
    const h = await openPage('/toast.html');
    await h.page.evaluate(async () => {
      const { currentWindow } = await import('/assets/window.js');
      const w = currentWindow();
      await w.setSize(400, 300);
      await w.setMinSize(320, 200);
      await w.setMinSize(null);
      await w.setMaxSize();
      await w.innerSize();
      await w.scaleFactor();
      await w.setFocus();
      await w.minimize();
      await w.toggleMaximize();
      await w.hide();
    });
    assert.deepEqual(h.windowOps, [
      { op: 'set_size', args: { width: 400, height: 300 } },
      { op: 'set_min_size', args: { width: 320, height: 200 } },
      { op: 'set_min_size', args: null },
      { op: 'set_max_size', args: null },
      { op: 'inner_size', args: {} },
      { op: 'scale_factor', args: {} },
      { op: 'set_focus', args: {} },
      { op: 'minimize', args: {} },
      { op: 'toggle_maximize', args: {} },
      { op: 'hide', args: {} },
    ]);
    await h.close();
  });

  test('resize notifications reach the handler with the new size', async () => {
    const h = await openPage('/toast.html');
    await h.page.evaluate(async () => {
      const { currentWindow } = await import('/assets/window.js');
      window.sizes = [];
      await currentWindow().onResized((s) => window.sizes.push(s));
    });
    await h.fire('window-resized', { width: 1280, height: 720 });
    assert.deepEqual(await h.page.evaluate(() => window.sizes), [{ width: 1280, height: 720 }]);
    await h.close();
  });
});

// The engine draws select lists, number spinners and scroll bars itself, in
// its light look unless a page asks for the dark one.
test('every page with controls has the engine draw them dark', async () => {
  for (const page of ['/index.html', '/price.html', '/overlay.html', '/trade.html']) {
    const h = await openPage(page);
    const look = await h.page.evaluate(() => {
      const s = document.createElement('select');
      const o = document.createElement('option');
      s.append(o);
      document.body.append(s);
      return { scheme: getComputedStyle(document.documentElement).colorScheme, option: getComputedStyle(o).backgroundColor };
    });
    assert.equal(look.scheme, 'dark', page);
    if (page === '/index.html' || page === '/price.html') {
      const [r, g, b] = look.option.match(/\d+/g).map(Number);
      assert.ok(r + g + b < 150, `${page}: option ground ${look.option}`);
    }
    await h.close();
  }
});
