import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { sanitizeHtml, renderMarkdown, markdownUrl, PUBLISHER_ORIGIN } from '../../frontend/assets/main/richtext.js';
import { htmlPayloads, markdownPayloads, offences } from './xss-corpus.mjs';

// jsdom's parser follows the HTML standard as the web view's does; it runs no scripts.
const { window } = new JSDOM('<!doctype html><body></body>');
globalThis.DOMParser = window.DOMParser;
const doc = window.document;

function cleaned(html) {
  const box = doc.createElement('div');
  box.replaceChildren(sanitizeHtml(html));
  return box;
}
const BASE = 'https://svc.example';
function rendered(md) {
  const box = doc.createElement('div');
  box.innerHTML = renderMarkdown(md, BASE);
  return box;
}

test('the sanitiser keeps its allow-list and clean links and images only', () => {
  const cases = [
    ['<p class="x" onclick="alert(1)">Hi</p>', '<p>Hi</p>'],
    ['<span style="color:red">x</span>', '<span>x</span>'],
    ['<a href="/forum/view-thread/1">n</a>', `<a href="${PUBLISHER_ORIGIN}/forum/view-thread/1">n</a>`],
    ['<a href="HTTPS://a.example/x" title="t">n</a>', '<a href="HTTPS://a.example/x">n</a>'],
    ['<a href="http://a.example/">n</a>', '<a>n</a>'],
    ['<a href="mailto:a@b.example">n</a>', '<a>n</a>'],
    ['<a href="page.html">n</a>', '<a>n</a>'],
    ['<img src="//cdn.example/a.png" width="9">', '<img src="https://cdn.example/a.png" loading="lazy" alt="">'],
    ['<img src="data:image/png;base64,AAAA">x', 'x'],
    ['<img src="http://cdn.example/a.png">x', 'x'],
    ['a<script>alert(1)</script><style>p{}</style><iframe src="https://x.example"></iframe>b', 'ab'],
    ['<svg><g><text>s</text></g></svg><math><mi>m</mi></math>c', 'c'],
    ['<SVG><P>x</P></SVG>y', '<p>x</p>y'],
    ['<font color="red">f</font><h6>six</h6>', 'fsix'],
    ['<b>1 &lt; 2</b> &amp; text', '<b>1 &lt; 2</b> &amp; text'],
    ['<!-- note --><p>x</p>', '<!-- note --><p>x</p>'],
    ['<table><tr><td colspan=2>c</td></tr></table>', '<table><tbody><tr><td>c</td></tr></tbody></table>'],
    ['<div><section><article><p>deep</p></article></section></div>', '<div><p>deep</p></div>'],
  ];
  for (const [input, want] of cases) assert.equal(cleaned(input).innerHTML, want, input);
});

test('the renderer follows its block rules', () => {
  const cases = [
    ['# A', '<h2>A</h2>'],
    ['#### A', '<h5>A</h5>'],
    ['##### A', '<p>##### A</p>'],
    ['#A', '<p>#A</p>'],
    ['a\nb', '<p>a<br />b</p>'],
    ['a\r\n\r\nb', '<p>a</p>\n<p>b</p>'],
    ['- a\n* b', '<ul><li>a</li><li>b</li></ul>'],
    ['1. a\n- b', '<ol><li>a</li></ol>\n<ul><li>b</li></ul>'],
    ['> a\n> b', '<blockquote>a b</blockquote>'],
    ['>a\n>  b', '<blockquote>a  b</blockquote>'],
    ['| A | B |\n|---|:--:|\n| 1 | 2 |', '<table><thead><tr><th>A</th><th>B</th></tr></thead><tbody><tr><td>1</td><td>2</td></tr></tbody></table>'],
    ['| a |\n| 1 | 2 | 3', '<table><thead><tr><th>a</th></tr></thead><tbody><tr><td>1</td><td>2</td><td>3</td></tr></tbody></table>'],
    ['|---|---|\n\nafter', '<p>after</p>'],
    ['```js\n<b>x</b>\n**y**', '<pre><code>&lt;b&gt;x&lt;/b&gt;\n**y**</code></pre>'],
    ['```\na\n```\nb', '<pre><code>a</code></pre>\n<p>b</p>'],
    ['---', '<hr />'],
    ['text\n# H\nmore\n- i', '<p>text</p>\n<h2>H</h2>\n<p>more</p>\n<ul><li>i</li></ul>'],
    ['<script>alert(1)</script>', '<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>'],
    ['', ''],
  ];
  for (const [input, want] of cases) assert.equal(renderMarkdown(input, BASE), want, JSON.stringify(input));
});

test('the renderer follows its inline and URL rules', () => {
  const cases = [
    ['`**x**`', '<p><code>**x**</code></p>'],
    ['a *b* c', '<p>a <em>b</em> c</p>'],
    ['a * b * c', '<p>a * b * c</p>'],
    ['**bold** and ~~gone~~', '<p><strong>bold</strong> and <del>gone</del></p>'],
    ['**a\nb**', '<p><strong>a<br />b</strong></p>'],
    ['![pic](/uploads/Ab12.WEBP)', `<p><img src="${BASE}/uploads/Ab12.WEBP" alt="pic" loading="lazy" /></p>`],
    ['![pic](/uploads/a-b.png)', '<p>![pic](/uploads/a-b.png)</p>'],
    ['![pic](/uploads/ab.gif)', '<p>![pic](/uploads/ab.gif)</p>'],
    ['![pic](http://a.example/p.png)', '<p>![pic](http://a.example/p.png)</p>'],
    ['[l](https://a.example/x y)', '<p>[l](https://a.example/x y)</p>'],
    ['[l](https://a.example/?a=1&b=2)', '<p><a href="https://a.example/?a=1&amp;b=2" data-ext>l</a></p>'],
    ["[it's](https://a.example/it's)", '<p><a href="https://a.example/it&#39;s" data-ext>it&#39;s</a></p>'],
    ['[![i](https://a.example/p.png)](https://b.example/)', '<p><a href="https://b.example/" data-ext><img src="https://a.example/p.png" alt="i" loading="lazy" /></a></p>'],
    ['[**b**](https://a.example)', '<p><a href="https://a.example" data-ext><strong>b</strong></a></p>'],
  ];
  for (const [input, want] of cases) assert.equal(renderMarkdown(input, BASE), want, JSON.stringify(input));
  assert.equal(markdownUrl(' https://a.example/x ', BASE), 'https://a.example/x');
  assert.equal(markdownUrl('HTTPS://A.example', BASE), 'HTTPS://A.example');
  assert.equal(markdownUrl('/uploads/x.JPG', BASE), `${BASE}/uploads/x.JPG`);
  for (const u of ['https://', 'https://a"b', 'ftp://a', '/uploads/../x.png', '//a.example/x.png']) {
    assert.equal(markdownUrl(u, BASE), null, u);
  }
});

test('the renderer\'s own syntax cannot carry markup into an attribute', () => {
  // An image's alt text used to open a link that spans the image's own tag.
  const out = renderMarkdown('![[x](https://a.example/p.png) ](https://b.example/onerror=alert(1))', BASE);
  assert.equal(out, '<p><img src="https://a.example/p.png" alt="[x" loading="lazy" /> ](https://b.example/onerror=alert(1))</p>');
  // Emphasis marks inside a link's address stay in the address.
  const box = rendered('[a](https://x.example/**) b**');
  assert.equal(box.querySelector('a').getAttribute('href'), 'https://x.example/**');
  // NUL characters cannot pose as set-aside pieces.
  assert.equal(renderMarkdown('a\u00000\u0000 `x`', BASE), '<p>a0 <code>x</code></p>');
});

test(`${htmlPayloads.length} known payloads leave nothing outside the sanitiser's allow-list`, () => {
  assert.ok(htmlPayloads.length >= 50);
  for (const p of htmlPayloads) assert.deepEqual(offences(cleaned(p), 'html', BASE), [], p);
});

test(`${markdownPayloads.length} payloads in Markdown leave nothing outside the renderer's own markup`, () => {
  for (const p of markdownPayloads) {
    const box = rendered(p);
    assert.deepEqual(offences(box, 'markdown', BASE), [], p);
    // Written HTML stays visible text.
    if (p.startsWith('<script>')) assert.match(box.textContent, /<script>/);
  }
});
