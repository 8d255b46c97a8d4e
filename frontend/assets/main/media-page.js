// What the screenshots and clips pages share: their page toast, a command
// whose failure shows it, the two-click delete button, the grid of cards
// drawn as it scrolls, and telling which cards are in or near view.
import { invoke } from '../bridge.js';
import { trHtml, iconSvg } from '../icons.js';

const CONFIRM_MS = 3000;
const TOAST_MS = 2500;

// A toast for the element of that id: text, red when bad, hidden 2.5 s
// after the last call.
export function pageToast(id) {
  let timer = null;
  return (message, bad) => {
    const el = document.getElementById(id);
    el.textContent = message;
    el.classList.toggle('bad', Boolean(bad));
    el.hidden = false;
    clearTimeout(timer);
    timer = setTimeout(() => { el.hidden = true; }, TOAST_MS);
  };
}

// Runs a command; a failure calls `failed`, success `done`.
export async function runCommand(name, args, failed, done) {
  try {
    await invoke(name, args);
  } catch (_) {
    failed();
    return;
  }
  if (done) done();
}

// The delete button's first click: "Delete?" for 3 s.
export function setConfirming(btn, on) {
  clearTimeout(btn.confirmTimer);
  btn.classList.toggle('confirm', on);
  btn.innerHTML = iconSvg('trash', 14) + (on ? trHtml('shotDeleteConfirm') : '');
  if (on) btn.confirmTimer = setTimeout(() => setConfirming(btn, false), CONFIRM_MS);
}

// Draws the cards of the entries into `grid` (a CSS grid of equal columns
// at least MIN_CARD wide), only those in the rows in and near the view:
// the rows above and below are spacers of their height, so a folder of
// thousands holds a few screens of cards, not thousands. The cards drawn
// are in list order, and scrolling brings every entry in turn. Each card
// drawn is handed to `drawn`, each card taken away to `gone`. Answers a
// function that stops the drawing (the grid is drawn anew at each load).
const MIN_CARD = 240;
const GUESS_BODY = 96; // a card's height below its 16:9 picture, until one is measured
export function drawCards(grid, entries, render, drawn = () => {}, gone = () => {}) {
  const box = grid.closest('.content') || grid.parentElement;
  let cols = 0;
  let gap = 0;
  let picture = 0; // a picture's height at the column width
  let body = GUESS_BODY;
  let heights = []; // each row's height once drawn
  let tops = [0];
  let first = 0; // the rows drawn: [first, last)
  let last = 0;
  let frame = 0;
  let stopped = false;

  const rowCount = () => Math.ceil(entries.length / cols);
  const rowHeight = (r) => heights[r] || picture + body;
  // Where each row starts, gaps included; tops[rows] lies past the last gap.
  const measureTops = () => {
    const rows = rowCount();
    tops = new Array(rows + 1);
    tops[0] = 0;
    for (let r = 0; r < rows; r++) tops[r + 1] = tops[r] + rowHeight(r) + gap;
  };
  // The first row whose bottom lies below y.
  const rowAt = (y) => {
    let lo = 0;
    let hi = rowCount();
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (tops[mid + 1] > y) hi = mid;
      else lo = mid + 1;
    }
    return lo;
  };
  const spacer = () => {
    const el = document.createElement('div');
    el.className = 'grid-spacer';
    el.hidden = true;
    return el;
  };
  const top = spacer();
  const bottom = spacer();
  const cardEls = () => [...grid.children].filter((el) => el !== top && el !== bottom);

  // The number of columns at the grid's width, as the grid lays them out;
  // answers whether it changed (the rows are other ones then).
  const layout = () => {
    gap = parseFloat(getComputedStyle(grid).rowGap) || 0;
    const width = grid.clientWidth;
    const n = Math.max(1, Math.floor((width + gap) / (MIN_CARD + gap)));
    picture = ((width - gap * (n - 1)) / n) * (9 / 16);
    if (n === cols) return false;
    cols = n;
    heights = [];
    return true;
  };

  const cardsOf = (r0, r1) => {
    const t = document.createElement('template');
    let html = '';
    for (let i = r0 * cols; i < Math.min(entries.length, r1 * cols); i++) html += render(entries[i]);
    t.innerHTML = html;
    return [...t.content.children];
  };

  const setSpacers = () => {
    const rows = rowCount();
    top.hidden = first === 0;
    top.style.height = `${Math.max(0, tops[first] - gap)}px`;
    bottom.hidden = last >= rows;
    bottom.style.height = `${Math.max(0, tops[rows] - tops[last] - gap)}px`;
  };

  // Rows drawn anew are measured; answers whether one differs from what
  // was assumed of it.
  const measure = (from, to) => {
    const cards = cardEls();
    let moved = false;
    for (let r = from; r < to; r++) {
      const card = cards[(r - first) * cols];
      const h = card ? card.getBoundingClientRect().height : 0;
      if (!h || heights[r] === h) continue;
      if (h !== rowHeight(r)) moved = true;
      if (!heights.some(Boolean)) body = h - picture;
      heights[r] = h;
    }
    return moved;
  };

  const draw = (force = false) => {
    frame = 0;
    if (stopped || !entries.length) return;
    // A hidden page lays nothing out: it keeps its cards until shown.
    if (!grid.clientWidth || !box.clientHeight) return;
    let anew = layout() || force;
    measureTops();
    // Measured rows move those below them: a second look draws what is
    // in view then.
    for (let pass = 0; pass < 3; pass++) {
      const view = box.clientHeight;
      const y = box.getBoundingClientRect().top - grid.getBoundingClientRect().top;
      const rows = rowCount();
      const r0 = Math.min(rows - 1, rowAt(Math.max(0, y - view)));
      const r1 = Math.min(rows, rowAt(Math.max(0, y + 2 * view)) + 1);
      if (!anew && r0 === first && r1 === last) return;
      const old = cardEls();
      const keepFrom = Math.max(first, r0);
      const keepTo = Math.min(last, r1);
      let fresh;
      if (anew || keepFrom >= keepTo) {
        for (const el of old) { el.remove(); gone(el); }
        const cards = cardsOf(r0, r1);
        grid.replaceChildren(top, ...cards, bottom);
        for (const el of cards) drawn(el);
        fresh = [[r0, r1]];
      } else {
        // Cards that stay are not moved: a preview loading in one goes on.
        const keep = new Set(old.slice((keepFrom - first) * cols, (keepTo - first) * cols));
        for (const el of old) if (!keep.has(el)) { el.remove(); gone(el); }
        const before = cardsOf(r0, keepFrom);
        const after = cardsOf(keepTo, r1);
        top.after(...before);
        bottom.before(...after);
        for (const el of [...before, ...after]) drawn(el);
        fresh = [[r0, keepFrom], [keepTo, r1]];
      }
      first = r0;
      last = r1;
      anew = false;
      setSpacers();
      let moved = false;
      for (const [a, b] of fresh) if (measure(a, b)) moved = true;
      if (!moved) return;
      measureTops();
      setSpacers();
    }
  };
  const later = () => { if (!frame) frame = requestAnimationFrame(() => draw()); };

  grid.replaceChildren(top, bottom);
  box.addEventListener('scroll', later, { passive: true });
  const resized = new ResizeObserver(later);
  resized.observe(grid);
  resized.observe(box);
  draw(true);
  return () => {
    stopped = true;
    cancelAnimationFrame(frame);
    box.removeEventListener('scroll', later);
    resized.disconnect();
  };
}

// Calls enter(el) when an element handed to `watch` comes within `margin`
// of the visible part of the page, and leave(el) when it moves farther
// away: a card's picture or preview is loaded only then, so a folder of
// thousands costs what is on screen.
export function watchInView(grid, margin, enter, leave) {
  const observer = new IntersectionObserver((entries) => {
    for (const e of entries) (e.isIntersecting ? enter : leave)(e.target);
  }, { root: grid.closest('.content'), rootMargin: margin });
  return {
    watch: (el) => observer.observe(el),
    // An element taken out of the page: it is as far as can be.
    forget: (el) => { observer.unobserve(el); leave(el); },
    stop: () => observer.disconnect(),
  };
}
