// Long texts from the maker's web service: patch notes arrive as forum HTML,
// guides as a small Markdown dialect. Both are turned into markup that holds
// nothing but the formatting listed here, whatever the service sends.
import { escapeHtml } from '../html.js';
import { TRADE_SITE } from '../trade/hosts.js';

// Root-relative links in patch notes point into the publisher's web site.
export const PUBLISHER_ORIGIN = TRADE_SITE;

const ALLOWED = new Set([
  'p', 'br', 'b', 'strong', 'i', 'em', 'u', 's', 'ul', 'ol', 'li', 'h1', 'h2', 'h3', 'h4', 'h5',
  'blockquote', 'a', 'img', 'span', 'div', 'table', 'thead', 'tbody', 'tr', 'td', 'th', 'hr',
  'code', 'pre', 'sup', 'sub',
]);

// Removed with everything inside them.
const DROPPED = new Set([
  'script', 'style', 'iframe', 'object', 'embed', 'form', 'input', 'button', 'textarea', 'select',
  'link', 'meta', 'svg', 'math', 'video', 'audio',
]);

const HTTPS = /^https:\/\//i;

const nameOf = (el) => String(el.localName || el.nodeName || '').toLowerCase();

function cleanChildren(node) {
  for (const el of [...node.children]) {
    const name = nameOf(el);
    if (DROPPED.has(name)) {
      el.remove();
      continue;
    }
    cleanChildren(el);
    if (!ALLOWED.has(name)) {
      el.replaceWith(...el.childNodes);
      continue;
    }
    const href = el.getAttribute('href');
    const src = el.getAttribute('src');
    for (const attr of [...el.attributes]) el.removeAttribute(attr.name);
    if (name === 'a' && href) {
      const url = href.startsWith('/') ? PUBLISHER_ORIGIN + href : href;
      if (HTTPS.test(url)) el.setAttribute('href', url);
    } else if (name === 'img') {
      const url = src && src.startsWith('//') ? 'https:' + src : src;
      if (url && HTTPS.test(url)) {
        el.setAttribute('src', url);
        el.setAttribute('loading', 'lazy');
        el.setAttribute('alt', '');
      } else {
        el.remove();
      }
    }
  }
}

// HTML text in, a document fragment out: place it with replaceChildren, never
// as HTML text. The parser's document is inert: nothing in it runs or loads.
export function sanitizeHtml(html) {
  const doc = new globalThis.DOMParser().parseFromString(`<body>${String(html ?? '')}</body>`, 'text/html');
  cleanChildren(doc.body);
  const frag = doc.createDocumentFragment();
  while (doc.body.firstChild) frag.appendChild(doc.body.firstChild);
  return frag;
}

// ---- Markdown ----

const UPLOAD = /^\/uploads\/[a-z0-9]+\.(png|jpg|webp)$/i;

// A URL of the source resolves to an https address or to an upload of the
// service; anything else leaves the Markdown as it was written.
export function markdownUrl(url, base = '') {
  const u = String(url).trim();
  // NUL marks the renderer's own set-aside pieces; a URL holding one is not the author's.
  if (/^https:\/\/[^\s"<>\0]+$/i.test(u)) return u;
  if (UPLOAD.test(u)) return base + u;
  return null;
}

const PIECE = /\0(\d+)\0/g;
const HAS_PIECE = /\0\d+\0/;

// The inline rules over escaped text. Generated tags are set aside as
// numbered pieces at once, so that no later rule can reach into an attribute.
export function renderInline(text, base = '') {
  const pieces = [];
  const setAside = (markup) => `\0${pieces.push(markup) - 1}\0`;
  // The text is escaped already; only the entity of "&" (and of the apostrophe,
  // which the shared escape also covers) is turned back for a URL.
  const sourceUrl = (u) => u.replace(/&amp;/g, '&').replace(/&#39;/g, "'");
  let s = String(text);
  s = s.replace(/`([^`]+)`/g, (_, code) => setAside(`<code>${code}</code>`));
  s = s.replace(/!\[([^\]]*)\]\(([^)\s]+)\)/g, (m, alt, url) => {
    const to = markdownUrl(sourceUrl(url), base);
    return to === null ? m : setAside(`<img src="${escapeHtml(to)}" alt="${alt}" loading="lazy" />`);
  });
  s = s.replace(/\[([^\]]+)\]\(([^)\s]+)\)/g, (m, label, url) => {
    const to = markdownUrl(sourceUrl(url), base);
    return to === null ? m : `${setAside(`<a href="${escapeHtml(to)}" data-ext>`)}${label}${setAside('</a>')}`;
  });
  s = s.replace(/\*\*([^*]+)\*\*/g, '<strong>$1</strong>');
  s = s.replace(/(^|[^*])\*([^*\s][^*]*)\*/g, '$1<em>$2</em>');
  s = s.replace(/~~([^~]+)~~/g, '<del>$1</del>');
  // An image's alt text may hold a code span: expand until no piece is left.
  while (HAS_PIECE.test(s)) s = s.replace(PIECE, (_, n) => pieces[Number(n)]);
  return s;
}

const BLANK = /^\s*$/;
const HEADING = /^(#{1,4})\s+(.*)$/;
const RULE = /^-{3,}\s*$/;
const BULLET = /^[-*]\s/;
const NUMBERED = /^\d+\.\s/;
const SEPARATOR = /^:?-{2,}:?$/;

const startsBlock = (line) => /^#{1,4}\s/.test(line) || BULLET.test(line) || NUMBERED.test(line)
  || line.startsWith('&gt;') || line.startsWith('```') || RULE.test(line) || line.startsWith('|');

function tableCells(line) {
  return line.slice(1).replace(/\|\s*$/, '').split('|').map((c) => c.trim());
}

// Markdown text in, HTML text out (for innerHTML): the whole source is escaped
// first, so the only markup in the result is what these rules write.
export function renderMarkdown(source, base = '') {
  const inline = (t) => renderInline(t, base);
  // NUL is no text character and would pose as a set-aside piece.
  const lines = escapeHtml(String(source ?? '').replace(/[\r\0]/g, '')).split('\n');
  const blocks = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (BLANK.test(line)) {
      i += 1;
      continue;
    }
    if (line.startsWith('```')) {
      const code = [];
      i += 1;
      while (i < lines.length && !lines[i].startsWith('```')) code.push(lines[i++]);
      i += 1;
      blocks.push(`<pre><code>${code.join('\n')}</code></pre>`);
      continue;
    }
    const h = HEADING.exec(line);
    if (h) {
      const level = h[1].length + 1;
      blocks.push(`<h${level}>${inline(h[2])}</h${level}>`);
      i += 1;
      continue;
    }
    if (RULE.test(line)) {
      blocks.push('<hr />');
      i += 1;
      continue;
    }
    if (line.startsWith('&gt;')) {
      const parts = [];
      while (i < lines.length && lines[i].startsWith('&gt;')) parts.push(lines[i++].replace(/^&gt;\s?/, ''));
      blocks.push(`<blockquote>${inline(parts.join(' '))}</blockquote>`);
      continue;
    }
    if (BULLET.test(line) || NUMBERED.test(line)) {
      const marker = BULLET.test(line) ? /^[-*]\s+/ : /^\d+\.\s+/;
      const tag = BULLET.test(line) ? 'ul' : 'ol';
      const items = [];
      while (i < lines.length && marker.test(lines[i])) items.push(`<li>${inline(lines[i++].replace(marker, ''))}</li>`);
      blocks.push(`<${tag}>${items.join('')}</${tag}>`);
      continue;
    }
    if (line.startsWith('|')) {
      const rows = [];
      while (i < lines.length && lines[i].startsWith('|')) {
        const cells = tableCells(lines[i++]);
        if (!cells.every((c) => SEPARATOR.test(c))) rows.push(cells);
      }
      // A table of separator lines only has nothing to show.
      if (rows.length) {
        const [head, ...body] = rows;
        const cell = (tag) => (c) => `<${tag}>${inline(c)}</${tag}>`;
        blocks.push(`<table><thead><tr>${head.map(cell('th')).join('')}</tr></thead>`
          + `<tbody>${body.map((r) => `<tr>${r.map(cell('td')).join('')}</tr>`).join('')}</tbody></table>`);
      }
      continue;
    }
    const para = [line];
    i += 1;
    while (i < lines.length && !BLANK.test(lines[i]) && !startsBlock(lines[i])) para.push(lines[i++]);
    blocks.push(`<p>${inline(para.join('<br />'))}</p>`);
  }
  return blocks.join('\n');
}
