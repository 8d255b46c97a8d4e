export * from './bridge.js';
// What every page shares: the bridge, the translation routines and the icons.
export { translate, tr, trHtml, applyTranslations, setLanguage, currentLanguage, languageIndex } from './i18n.js';
import { escapeHtml } from './html.js';

// Line drawings on a 24×24 grid, strokes only. Each element is
// [tag, [[attribute, value], ...]] with the attributes in the order written.
const path = (d) => ['path', [['d', d]]];
const circle = (cx, cy, r) => ['circle', [['cx', cx], ['cy', cy], ['r', r]]];
const rect = (x, y, width, height, rx, ry) =>
  ['rect', [['x', x], ['y', y], ['width', width], ['height', height], ['rx', rx], ['ry', ry]]];
const line = (x1, y1, x2, y2) => ['line', [['x1', x1], ['x2', x2], ['y1', y1], ['y2', y2]]];

const roundedSquare = [rect(4.5, 4.5, 15, 15, 2.5)];
const person = [circle(9.5, 8, 3.5), path('M3 20c0-3.6 2.9-6 6.5-6s6.5 2.4 6.5 6')];
const tray = path('M4 15.5v3A1.5 1.5 0 0 0 5.5 20h13a1.5 1.5 0 0 0 1.5-1.5v-3');
const backArrow = [path('M4 12a8 8 0 1 0 2.4-5.7'), path('M4 4v4.5h4.5')];

const iconShapes = new Map([
  ['eye', [path('M2.5 12C4.8 7.8 8.1 5.5 12 5.5s7.2 2.3 9.5 6.5c-2.3 4.2-5.6 6.5-9.5 6.5S4.8 16.2 2.5 12z'), circle(12, 12, 3)]],
  ['camera', [path('M4 7.5h3l1.6-2.5h6.8L17 7.5h3a1.5 1.5 0 0 1 1.5 1.5v9a1.5 1.5 0 0 1-1.5 1.5H4A1.5 1.5 0 0 1 2.5 18V9A1.5 1.5 0 0 1 4 7.5z'), circle(12, 13, 3.5)]],
  ['video', [rect(2.5, 6.5, 13, 11, 2), path('M15.5 10.5l6-3.5v10l-6-3.5')]],
  ['play', [path('M7.5 5.2v13.6a1 1 0 0 0 1.5.9l11-6.8a1 1 0 0 0 0-1.8l-11-6.8a1 1 0 0 0-1.5.9z')]],
  ['folder', [path('M3 6.5A1.5 1.5 0 0 1 4.5 5h4.2l2 2.5h8.8A1.5 1.5 0 0 1 21 9v9.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z')]],
  ['home', [path('M3.5 11L12 4l8.5 7'), path('M5.5 9.5V20h13V9.5'), path('M10 20v-5.5h4V20')]],
  ['map', [path('M3 6.5L9 4l6 2.5L21 4v13.5L15 20l-6-2.5L3 20z'), line(9, 4, 9, 17.5), line(15, 6.5, 15, 20)]],
  ['coins', [circle(9, 9, 5.5), path('M17.8 9.9a5.5 5.5 0 1 1-7.9 7.9'), path('M9 7v4')]],
  ['cart', [path('M2.5 4H5l2.2 10.5h10.6l2-7.5H6'), circle(9, 19, 1.5), circle(17, 19, 1.5)]],
  ['users', [circle(9, 8, 3.5), path('M2.5 20c0-3.6 2.9-6 6.5-6s6.5 2.4 6.5 6'), path('M15.5 4.8a3.5 3.5 0 0 1 0 6.4'), path('M18 14.4c2.1.8 3.5 2.8 3.5 5.6')]],
  ['settings', [circle(12, 12, 6.5), circle(12, 12, 2.5), path('M12 5.5v-3M12 18.5v3M5.5 12h-3M18.5 12h3M16.6 7.4l2.1-2.1M7.4 7.4L5.3 5.3M16.6 16.6l2.1 2.1M7.4 16.6l-2.1 2.1')]],
  ['info', [circle(12, 12, 9), path('M12 11v5.5'), path('M12 7.8v.1')]],
  ['keyboard', [rect(2.5, 6, 19, 12, 2), path('M6.5 10h.01M10 10h.01M14 10h.01M17.5 10h.01'), path('M8 14.5h8')]],
  ['lock', [rect(5, 11, 14, 9.5, 2), path('M8 11V8a4 4 0 0 1 8 0v3')]],
  ['unlock', [rect(5, 11, 14, 9.5, 2), path('M8 11V8a4 4 0 0 1 7.7-1.5')]],
  ['up', [path('M6 15l6-6 6 6')]],
  ['down', [path('M6 9l6 6 6-6')]],
  ['minus', [path('M5 12h14')]],
  ['square', roundedSquare],
  ['close', [path('M6 6l12 12'), path('M18 6L6 18')]],
  ['check', [rect(4, 4, 16, 16, 2.5), path('M8.5 12.2l2.5 2.5 4.8-5.2')]],
  ['box', roundedSquare],
  ['done', [circle(12, 12, 9), path('M8.2 12.3l2.6 2.6 5-5.3')]],
  ['dot', [circle(12, 12, 5)]],
  ['star', [path('M12 3.3L14.35 9.56 21.04 9.86 15.8 14.04 17.58 20.49 12 16.8 6.42 20.49 8.2 14.04 2.96 9.86 9.65 9.56z')]],
  ['globe', [circle(12, 12, 9), path('M3 12h18'), path('M12 3c2.5 2.5 3.8 5.5 3.8 9s-1.3 6.5-3.8 9c-2.5-2.5-3.8-5.5-3.8-9S9.5 5.5 12 3z')]],
  ['tv', [rect(3, 7.5, 18, 12.5, 2), path('M8 3l4 4.5L16 3')]],
  ['timer', [circle(12, 13.5, 7.5), path('M12 13.5v-4'), path('M10 2.5h4'), path('M12 2.5V6'), path('M18.5 6.5L20 5')]],
  ['reset', backArrow],
  ['skull', [path('M12 3a8 8 0 0 0-5 14.2V20h10v-2.8A8 8 0 0 0 12 3z'), circle(9, 11.5, 1.6), circle(15, 11.5, 1.6), path('M12 14.5l-1 1.8h2z')]],
  ['levelUp', [path('M3 17.5L8.5 12l4 4L20 8.5'), path('M14.5 8.5H20V14')]],
  ['hourglass', [path('M6.5 3h11'), path('M6.5 21h11'), path('M7.5 3c0 4.5 4.5 6 4.5 9s-4.5 4.5-4.5 9'), path('M16.5 3c0 4.5-4.5 6-4.5 9s4.5 4.5 4.5 9')]],
  ['chat', [path('M4 5.5A1.5 1.5 0 0 1 5.5 4h13A1.5 1.5 0 0 1 20 5.5v9a1.5 1.5 0 0 1-1.5 1.5H9l-5 4z')]],
  ['invite', [...person, path('M19 8v6'), path('M16 11h6')]],
  ['kick', [...person, path('M16 11h6')]],
  ['trade', [path('M20 8H5'), path('M8.5 4.5L5 8l3.5 3.5'), path('M4 16h15'), path('M15.5 12.5L19 16l-3.5 3.5')]],
  ['thanks', [path('M3.5 11.5a1 1 0 0 1 1-1h3V20h-3a1 1 0 0 1-1-1z'), path('M7.5 10.5l3.8-7a2 2 0 0 1 2.7 2.3l-.9 3.7h5.4a2 2 0 0 1 2 2.4l-1.4 6.5a2 2 0 0 1-2 1.6H7.5')]],
  ['plus', [path('M12 5v14'), path('M5 12h14')]],
  ['trash', [path('M4 6.5h16'), path('M9.5 6.5v-2h5v2'), path('M6 6.5L7 20h10l1-13.5'), line(10, 10, 10, 16.5), line(14, 10, 14, 16.5)]],
  ['refresh', [path('M19.5 9A8 8 0 0 0 5.2 7.5'), path('M4.5 4v4h4'), path('M4.5 15a8 8 0 0 0 14.3 1.5'), path('M19.5 20v-4h-4')]],
  ['copy', [rect(8.5, 8.5, 12, 12, 2), path('M15.5 8.5v-3a2 2 0 0 0-2-2h-8a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h3')]],
  ['ok', [path('M4.5 12.5l5 5L19.5 7')]],
  ['store', [path('M3.5 9.5L5 4h14l1.5 5.5'), path('M3.5 9.5a2.8 2.8 0 0 0 5.7 0 2.8 2.8 0 0 0 5.6 0 2.8 2.8 0 0 0 5.7 0'), path('M5 12v8.5h14V12'), path('M10 20.5v-5h4v5')]],
  ['send', [path('M21 3L10.5 13.5'), path('M21 3l-6.5 18-4-7.5-7.5-4z')]],
  ['bump', [path('M12 20V5'), path('M6 11l6-6 6 6')]],
  ['briefcase', [rect(3, 7.5, 18, 12.5, 2), path('M9 7.5v-2A1.5 1.5 0 0 1 10.5 4h3A1.5 1.5 0 0 1 15 5.5v2'), path('M3 13h18')]],
  ['news', [rect(3.5, 4, 15, 16, 1.5), path('M18.5 8.5h2v10a1.5 1.5 0 0 1-3 0'), path('M7 8.5h8'), path('M7 12h8'), path('M7 15.5h5')]],
  ['flag', [path('M5 21V4'), path('M5 4.5c2.5-1.5 4.5-1 7 .3s4.5 1.8 7 .2v9c-2.5 1.6-4.5 1.1-7-.2s-4.5-1.8-7-.3')]],
  ['swords', [path('M4 4l10.5 10.5'), path('M12.5 17l4.5-4.5'), path('M15.5 15.5l4 4'), path('M20 4L9.5 14.5'), path('M7 12.5l4.5 4.5'), path('M8.5 15.5l-4 4')]],
  ['hammer', [path('M13 3.5l7.5 7.5-2.5 2.5-7.5-7.5z'), path('M12.2 9.8L4 18a1.4 1.4 0 0 0 2 2l8.2-8.2')]],
  ['crown', [path('M4 17.5L3 7.5l5 4 4-6.5 4 6.5 5-4-1 10z'), path('M4 20.5h16')]],
  ['chart', [path('M4 4v16h16'), path('M7.5 15l3.5-4.5 3 2.5 5-6')]],
  ['calc', [rect(5, 2.5, 14, 19, 2), path('M8 6.5h8'), path('M8.5 11h.01M12 11h.01M15.5 11h.01M8.5 14.5h.01M12 14.5h.01M15.5 14.5h.01M8.5 18h.01M12 18h.01M15.5 18h.01')]],
  ['filter', [path('M3.5 4.5h17l-6.5 8V19l-4 2v-8.5z')]],
  ['notes', [rect(4.5, 3, 12, 18, 1.5), path('M2.5 7.5h4M2.5 12h4M2.5 16.5h4'), path('M20.5 5v11.5l-1 2-1-2V5a1 1 0 0 1 2 0z')]],
  ['history', [...backArrow, path('M12 8v4.5l3 2')]],
  ['back', [path('M19 12H5'), path('M11 6l-6 6 6 6')]],
  ['pin', [path('M9 3.5h6'), path('M10 3.5V9l-3 3.5h10L14 9V3.5'), path('M12 12.5V21')]],
  ['search', [circle(10.5, 10.5, 6.5), path('M15.3 15.3l5.2 5.2')]],
  ['download', [path('M12 3.5v11'), path('M7.5 10.5l4.5 4.5 4.5-4.5'), tray]],
  ['upload', [path('M12 15V4'), path('M7.5 8.5L12 4l4.5 4.5'), tray]],
  ['shield', [path('M12 3l7.5 3v5.5c0 4.5-3.2 8-7.5 9.5-4.3-1.5-7.5-5-7.5-9.5V6z')]],
]);

// Sizes and classes come from the program's own markup; they are still
// escaped so a stray value cannot break out of its attribute.
const attr = escapeHtml;

// A name outside the set gives an empty drawing: the badge or button keeps its
// place and shows nothing, rather than a misleading picture.
export function iconSvg(name, size = 16, cls = '') {
  const shapes = iconShapes.get(name) || [];
  let out = `<svg class="ic ${attr(cls)}" xmlns="http://www.w3.org/2000/svg" width="${attr(size)}" height="${attr(size)}"` +
    ' viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.75" stroke-linecap="round"' +
    ' stroke-linejoin="round" aria-hidden="true">';
  for (const [tag, attrs] of shapes) {
    const parts = attrs.filter(([, v]) => v !== undefined && v !== null).map(([k, v]) => `${k}="${v}"`);
    out += `<${tag} ${parts.join(' ')}/>`;
  }
  return out + '</svg>';
}

// Placeholders inside an element that matches `later` (a selector) are left
// for a later call.
export function fillIconPlaceholders(root, later = null) {
  const scope = root || (typeof document !== 'undefined' ? document : null);
  if (!scope) return;
  for (const el of scope.querySelectorAll('i[data-icon]')) {
    if (later && el.closest(later)) continue;
    const name = el.getAttribute('data-icon');
    if (!iconShapes.has(name)) continue;
    const sizeAttr = el.getAttribute('data-size');
    const size = sizeAttr === null || sizeAttr.trim() === '' || !Number.isFinite(Number(sizeAttr)) ? 16 : Number(sizeAttr);
    el.outerHTML = iconSvg(name, size, el.getAttribute('class') || '');
  }
}
