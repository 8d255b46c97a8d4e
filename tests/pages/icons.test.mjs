import { test, describe, after } from 'node:test';
import assert from 'node:assert/strict';
import { iconSvg } from '../../frontend/assets/icons.js';
import { openPage, shutdown } from './harness.mjs';

const iconNames = [
  'eye', 'camera', 'video', 'play', 'folder', 'home', 'map', 'coins', 'cart', 'users', 'settings', 'info',
  'keyboard', 'lock', 'unlock', 'up', 'down', 'minus', 'square', 'close', 'check', 'box', 'done', 'dot',
  'star', 'globe', 'tv', 'timer', 'reset', 'skull', 'levelUp', 'hourglass', 'chat', 'invite', 'kick',
  'trade', 'thanks', 'plus', 'trash', 'refresh', 'copy', 'ok', 'store', 'send', 'bump', 'briefcase', 'news',
  'flag', 'swords', 'hammer', 'crown', 'chart', 'calc', 'filter', 'notes', 'history', 'back', 'pin', 'search',
  'download', 'upload', 'shield',
];

const open = (cls, size) =>
  `<svg class="ic ${cls}" xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 24 24"` +
  ' fill="none" stroke="currentColor" stroke-width="1.75" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">';

// Attribute order of each element as the markup writes it.
const orders = {
  path: [['d']],
  circle: [['cx', 'cy', 'r']],
  rect: [['x', 'y', 'width', 'height'], ['x', 'y', 'width', 'height', 'rx'], ['x', 'y', 'width', 'height', 'rx', 'ry']],
  line: [['x1', 'x2', 'y1', 'y2']],
};

function body(svg, cls = '', size = 16) {
  assert.ok(svg.startsWith(open(cls, size)), svg);
  assert.ok(svg.endsWith('</svg>'), svg);
  return svg.slice(open(cls, size).length, -'</svg>'.length);
}

function elements(inner) {
  const out = [];
  const rest = inner.replace(/<(path|circle|rect|line)((?: [a-z0-9-]+="[^"<>]*")+)\/>/g, (_, tag, attrs) => {
    out.push({ tag, attrs: [...attrs.matchAll(/ ([a-z0-9-]+)="([^"]*)"/g)].map((m) => [m[1], m[2]]) });
    return '';
  });
  assert.equal(rest, '', `unexpected markup: ${rest}`);
  return out;
}

describe('icon markup', () => {
  test('every icon is a stroked drawing on the 24-unit grid in the fixed markup', () => {
    for (const name of iconNames) {
      const els = elements(body(iconSvg(name)));
      assert.ok(els.length > 0, `${name} draws nothing`);
      for (const { tag, attrs } of els) {
        const names = attrs.map(([k]) => k);
        assert.ok(orders[tag].some((o) => o.join() === names.join()), `${name}: <${tag}> ${names}`);
        for (const [k, v] of attrs) {
          if (k === 'd') {
            assert.match(v, /^M[-0-9., MLHVCSQTAZmlhvcsqtaz]*$/, `${name}: ${v}`);
          } else {
            const n = Number(v);
            assert.ok(Number.isFinite(n) && n >= 0 && n <= 24, `${name}: ${k}=${v}`);
          }
        }
      }
    }
  });

  test('close at 16 px without classes', () => {
    const svg = iconSvg('close', 16);
    assert.ok(svg.startsWith('<svg class="ic " '));
    assert.deepEqual(elements(body(svg)).map((e) => e.tag), ['path', 'path']);
    assert.equal(iconSvg('close'), svg, 'default size is 16');
  });

  test('size and extra classes are written as given', () => {
    body(iconSvg('ok', 14, 'chev big'), 'chev big', 14);
    body(iconSvg('star', '18'), '', 18);
  });

  test('square and box are the same drawing; distinct names draw differently', () => {
    assert.equal(iconSvg('box'), iconSvg('square'));
    const drawings = new Set(iconNames.filter((n) => n !== 'box').map((n) => body(iconSvg(n))));
    assert.equal(drawings.size, iconNames.length - 1);
  });

  test('a name outside the set draws an empty icon', () => {
    for (const name of ['nope', '', 'constructor', '__proto__', 'toString', undefined]) {
      assert.equal(body(iconSvg(name)), '', String(name));
    }
  });

  test('a stray quote in a size or class stays inside its attribute', () => {
    const svg = iconSvg('ok', '16" onload="x', 'a" b');
    assert.doesNotMatch(svg, /" onload=/);
    assert.doesNotMatch(svg, /class="ic a" b/);
  });
});

describe('icons drawn by the engine', () => {
  after(shutdown);

  test('every drawing stays inside its 24-unit box', async () => {
    const h = await openPage('/toast.html');
    const boxes = await h.page.evaluate(async (names) => {
      const { iconSvg } = await import('/assets/icons.js');
      const host = document.createElement('div');
      document.body.append(host);
      return names.map((name) => {
        host.innerHTML = iconSvg(name, 24);
        const b = host.firstElementChild.getBBox();
        return { name, x: b.x, y: b.y, right: b.x + b.width, bottom: b.y + b.height };
      });
    }, iconNames);
    const outside = boxes.filter((b) => b.x < 0.5 || b.y < 0.5 || b.right > 23.5 || b.bottom > 23.5);
    assert.deepEqual(outside, []);
    assert.deepEqual(h.errors, []);
    await h.close();
  });
});
