import { test, describe, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, shutdown } from '../harness.mjs';

after(shutdown);

const view = (h) => h.page.evaluate(() => {
  const sub = document.getElementById('sub');
  const svg = document.querySelector('#ic svg');
  return {
    title: document.getElementById('title').textContent,
    sub: sub.textContent,
    subShown: getComputedStyle(sub).display !== 'none',
    subChildren: sub.children.length,
    icon: svg ? { width: svg.getAttribute('width'), shapes: svg.children.length } : null,
    lang: document.documentElement.lang,
  };
});

describe('toast page', () => {
  test('shows the translated title, the icon and the second line as text', async () => {
    const h = await openPage('/toast.html');
    await h.fire('toast', { icon: 'camera', title: 'screenshot_saved', sub: '<img src=x onerror=alert(1)>' });
    const v = await view(h);
    assert.equal(v.title, 'Ekran görüntüsü kaydedildi');
    assert.equal(v.sub, '<img src=x onerror=alert(1)>');
    assert.equal(v.subChildren, 0);
    assert.equal(v.subShown, true);
    assert.deepEqual(v.icon, { width: '16', shapes: 2 });
    assert.equal(await h.page.evaluate(() => document.images.length), 0);
    assert.deepEqual(h.errors, []);
    await h.close();
  });

  test('falls back to the stem and hides an absent second line', async () => {
    const h = await openPage('/toast.html');
    const cases = [
      [{ icon: 'video', title: 'hello', sub: null }, 'hello', ''],
      [{ icon: 'video', title: 'clip_failed', sub: '' }, 'Klip kaydedilemedi', ''],
      [{ icon: 'no-such-icon', title: 'replay_off', sub: 'x.mp4' }, 'Video kaydı kapalı (Ayarlar)', 'x.mp4'],
    ];
    for (const [payload, title, sub] of cases) {
      await h.fire('toast', payload);
      const v = await view(h);
      assert.equal(v.title, title);
      assert.equal(v.sub, sub);
      assert.equal(v.subShown, sub !== '', JSON.stringify(payload));
    }
    // An icon outside the set leaves the badge without a drawing.
    assert.equal((await view(h)).icon.shapes, 0);
    assert.deepEqual(h.errors, []);
    await h.close();
  });

  test('starts in the stored language and keeps the shown toast when it changes', async () => {
    for (const [stored, want] of [['en', 'Screenshot saved'], ['', 'Ekran görüntüsü kaydedildi'], ['xx', 'Ekran görüntüsü kaydedildi']]) {
      const h = await openPage('/toast.html', { storage: { lang: stored } });
      await h.fire('toast', { icon: 'camera', title: 'screenshot_saved', sub: null });
      assert.equal((await view(h)).title, want, `stored ${JSON.stringify(stored)}`);
      await h.close();
    }

    const h = await openPage('/toast.html');
    await h.fire('toast', { icon: 'video', title: 'clip_saved', sub: null });
    await h.fire('lang-changed', 'en');
    let v = await view(h);
    assert.equal(v.title, 'Klip kaydedildi');
    assert.equal(v.lang, 'en');
    assert.equal(await h.page.evaluate(() => localStorage.getItem('lang')), 'en');
    await h.fire('toast', { icon: 'camera', title: 'screenshot_saved', sub: null });
    v = await view(h);
    assert.equal(v.title, 'Screenshot saved');
    assert.deepEqual(h.errors, []);
    await h.close();
  });

  test('a new toast restarts the entrance animation', async () => {
    const h = await openPage('/toast.html');
    await h.fire('toast', { icon: 'camera', title: 'screenshot_saved', sub: null });
    await h.page.waitForTimeout(300);
    await h.fire('toast', { icon: 'camera', title: 'screenshot_saved', sub: null });
    const running = await h.page.evaluate(() => document.getElementById('toast').getAnimations()
      .map((a) => ({ state: a.playState, time: a.currentTime })));
    assert.equal(running.length, 1);
    assert.ok(running[0].time < 140, JSON.stringify(running));
    await h.close();
  });

  test('has no page guards: the window ignores the mouse', async () => {
    const h = await openPage('/toast.html');
    const prevented = await h.page.evaluate(() => {
      const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      document.body.dispatchEvent(e);
      return e.defaultPrevented;
    });
    assert.equal(prevented, false);
    await h.close();
  });
});

// The shared modules at work in a real document, hosted by the toast page.
describe('shared modules in a page', () => {
  test('fillIconPlaceholders replaces the known placeholders under its root', async () => {
    const h = await openPage('/toast.html', { storage: { lang: 'en' } });
    const out = await h.page.evaluate(async () => {
      const m = await import('/assets/icons.js');
      const root = document.createElement('section');
      root.innerHTML = '<i data-icon="close"></i><i data-icon="down" data-size="12" class="chev x"></i>' +
        '<i data-icon="nope" class="keep"></i><i data-icon="ok" data-size=""></i>';
      const outside = document.createElement('div');
      outside.innerHTML = '<i data-icon="home"></i>';
      document.body.append(root, outside);
      m.fillIconPlaceholders(root);
      const svgs = [...root.querySelectorAll('svg')].map((s) => ({
        cls: s.getAttribute('class'), size: s.getAttribute('width'), ns: s.namespaceURI,
      }));
      return { svgs, left: root.querySelectorAll('i').length, keep: root.querySelector('i.keep') !== null,
        outside: outside.querySelectorAll('i').length };
    });
    const ns = 'http://www.w3.org/2000/svg';
    assert.deepEqual(out.svgs, [
      { cls: 'ic ', size: '16', ns },
      { cls: 'ic chev x', size: '12', ns },
      { cls: 'ic ', size: '16', ns },
    ]);
    assert.equal(out.left, 1);
    assert.equal(out.keep, true);
    assert.equal(out.outside, 1, 'only the given root is filled');
    await h.close();
  });

  test('applyTranslations writes texts, tooltips and placeholders in the current language', async () => {
    const h = await openPage('/toast.html', { storage: { lang: 'en' } });
    const read = () => h.page.evaluate(() => ({
      lang: document.documentElement.lang,
      text: document.getElementById('t1').textContent,
      children: document.getElementById('t1').children.length,
      missing: document.getElementById('t2').textContent,
      title: document.getElementById('t3').getAttribute('title'),
      missingTitle: document.getElementById('t4').getAttribute('title'),
      placeholder: document.getElementById('t5').getAttribute('placeholder'),
    }));
    await h.page.evaluate(async () => {
      const m = await import('/assets/icons.js');
      document.body.insertAdjacentHTML('beforeend',
        '<p id="t1" data-i18n="settings"><b>old</b> text</p><p id="t2" data-i18n="no_such_key">old</p>' +
        '<button id="t3" data-i18n-title="minimize"></button><button id="t4" data-i18n-title="no_such_key" title="x"></button>' +
        '<input id="t5" data-i18n-placeholder="noteSearch">');
      m.applyTranslations();
    });
    let v = await read();
    assert.deepEqual(v, { lang: 'en', text: 'Settings', children: 0, missing: '', title: 'Minimize', missingTitle: '',
      placeholder: await h.page.evaluate(async () => (await import('/assets/icons.js')).translate('noteSearch')) });
    await h.page.evaluate(async () => (await import('/assets/icons.js')).setLanguage('tr'));
    v = await read();
    assert.equal(v.lang, 'tr');
    assert.equal(v.text, 'Ayarlar');
    assert.equal(v.title, 'Küçült');
    assert.deepEqual(h.errors, []);
    await h.close();
  });
});
