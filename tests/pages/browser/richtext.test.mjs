import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, shutdown } from '../harness.mjs';
import { htmlPayloads, markdownPayloads, offencesSource } from '../xss-corpus.mjs';

after(shutdown);

// A page of the program's origin without its content-security policy, so that
// only the sanitiser and the renderer stand between a payload and a script.
const CORPUS_PAGE = `<!doctype html><meta charset="utf-8"><body><div id="out"></div>
<script>
window.__xss = 0;
window.alert = window.confirm = window.prompt = window.print = () => { window.__xss += 1; };
window.__morviBridge = { invoke: async () => null, listen() {}, emit() {}, windowOp: async () => null, openUrl() {} };
</script>
<script type="module">
import * as rt from '/assets/main/richtext.js';
window.rt = rt;
window.ready = true;
</script>`;

async function corpusPage() {
  const h = await openPage('/icon.png');
  const url = new URL('/__corpus.html', h.page.url()).href;
  await h.page.route(url, (r) => r.fulfill({ contentType: 'text/html', body: CORPUS_PAGE }));
  await h.page.goto(url);
  await h.page.waitForFunction(() => window.ready === true);
  return h;
}

test('no payload runs a script in the web engine, through either path, and nothing outside the allow-lists stays', async () => {
  const h = await corpusPage();
  const { page } = h;
  // The detector itself: the same payload placed raw does run.
  await page.evaluate(() => { document.getElementById('out').innerHTML = '<img src=x onerror=alert(1)>'; });
  await page.waitForFunction(() => window.__xss > 0);
  const result = await page.evaluate(async ([html, md, checkSrc]) => {
    // eslint-disable-next-line no-new-func
    const offences = new Function(`return ${checkSrc}`)();
    window.__xss = 0;
    const out = document.getElementById('out');
    out.replaceChildren();
    const bad = [];
    const base = 'https://svc.example';
    for (const p of html) {
      const box = document.createElement('div');
      box.replaceChildren(window.rt.sanitizeHtml(p));
      out.appendChild(box);
      for (const o of offences(box, 'html', base)) bad.push(`${p} -> ${o}`);
    }
    for (const p of md) {
      const box = document.createElement('div');
      box.innerHTML = window.rt.renderMarkdown(p, base);
      out.appendChild(box);
      for (const o of offences(box, 'markdown', base)) bad.push(`md ${p} -> ${o}`);
    }
    // Give error and load handlers, toggles and animations their chance.
    for (const el of out.querySelectorAll('*')) {
      el.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
      el.dispatchEvent(new FocusEvent('focus'));
    }
    await new Promise((r) => setTimeout(r, 800));
    return { bad, ran: window.__xss, elements: out.querySelectorAll('*').length };
  }, [htmlPayloads, markdownPayloads, offencesSource]);
  assert.deepEqual(result.bad, []);
  assert.equal(result.ran, 0);
  assert.ok(result.elements > 100);
  assert.deepEqual(h.errors.filter((e) => !/Failed to load resource|ERR_/.test(e)), []);
  await h.close();
});
