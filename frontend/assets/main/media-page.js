// What the screenshots and clips pages share: their page toast, a command
// whose failure shows it, the two-click delete button, and telling which
// cards are in or near view.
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

// Draws a card for each entry into `grid`: the first screens at once, the
// rest in the page's idle time, in order, so a folder of thousands shows its
// first cards without waiting for the last. Each card drawn is handed to
// `drawn`. Answers a function that stops the drawing (the grid is drawn anew
// at each load).
const FIRST_CARDS = 48;
const CARDS_AT_ONCE = 200;
export function drawCards(grid, entries, render, drawn) {
  let next = 0;
  let idle = null;
  const step = (count) => {
    const end = Math.min(entries.length, next + count);
    let html = '';
    for (let i = next; i < end; i++) html += render(entries[i]);
    const before = grid.children.length;
    grid.insertAdjacentHTML('beforeend', html);
    for (let i = before; i < grid.children.length; i++) drawn(grid.children[i]);
    next = end;
    if (next < entries.length) idle = requestIdleCallback(() => step(CARDS_AT_ONCE));
  };
  grid.replaceChildren();
  step(FIRST_CARDS);
  return () => cancelIdleCallback(idle);
}

// Calls enter(el) when an element handed to `watch` comes within `margin`
// of the visible part of the page, and leave(el) when it moves farther
// away: a card's picture or preview is loaded only then, so a folder of
// thousands costs what is on screen.
export function watchInView(grid, margin, enter, leave) {
  const observer = new IntersectionObserver((entries) => {
    for (const e of entries) (e.isIntersecting ? enter : leave)(e.target);
  }, { root: grid.closest('.content'), rootMargin: margin });
  return { watch: (el) => observer.observe(el), stop: () => observer.disconnect() };
}
