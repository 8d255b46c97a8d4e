// This window's own operations, the drag regions of frameless windows, and the
// guards that keep a web view behaving like an application window.
import { windowOp, listen } from './bridge.js';
import { EVENTS } from './events.js';

const size = (width, height) => ({ width, height });
const sizeOrNull = (width, height) => (width == null || height == null ? null : size(width, height));

const win = Object.freeze({
  innerSize: () => windowOp('inner_size'), // physical px
  scaleFactor: () => windowOp('scale_factor'),
  outerPosition: () => windowOp('outer_position'), // physical px
  currentMonitor: () => windowOp('current_monitor'), // {x, y, width, height} in physical px, or null
  setSize: (width, height) => windowOp('set_size', size(width, height)), // logical px
  // Passing nothing (or null) lifts the limit.
  setMinSize: (width, height) => windowOp('set_min_size', sizeOrNull(width, height)),
  setMaxSize: (width, height) => windowOp('set_max_size', sizeOrNull(width, height)),
  setFocus: () => windowOp('set_focus'),
  minimize: () => windowOp('minimize'),
  unminimize: () => windowOp('unminimize'),
  toggleMaximize: () => windowOp('toggle_maximize'),
  isMaximized: () => windowOp('is_maximized'),
  show: () => windowOp('show'),
  hide: () => windowOp('hide'),
  startDragging: () => windowOp('start_dragging'),
  appVersion: () => windowOp('app_version'),
  // handler gets {width, height} in physical px; resolves to an unlisten function.
  onResized: (handler) => listen(EVENTS.windowResized, (e) => handler(e.payload)),
});

export function currentWindow() {
  return win;
}

const isTextField = (t) =>
  !!t && typeof t.tagName === 'string' && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA');

export function contextMenuGuard(e) {
  if (isTextField(e.target)) return;
  e.preventDefault();
}

// Only the default action is cancelled: page handlers still see the key
// (the main window uses Alt+Left to close a detail view).
export function browserKeyGuard(e) {
  const key = String(e.key || '').toLowerCase();
  const ctrl = e.ctrlKey || e.metaKey;
  if (
    key === 'f5' ||
    (ctrl && (key === 'r' || key === 'p' || key === 'f')) ||
    (e.altKey && (key === 'arrowleft' || key === 'arrowright'))
  ) {
    e.preventDefault();
  }
}

// A press on a control inside a drag region (a title-bar button) must stay a
// click, so only presses that land on the region itself move the window.
function dragTarget(e) {
  const t = e.target;
  if (!t || typeof t.closest !== 'function') return null;
  const region = t.closest('[data-drag-region]');
  if (!region) return null;
  const control = t.closest('button, a, input, textarea, select, label, [contenteditable=""], [contenteditable="true"]');
  if (control && region.contains(control)) return null;
  return region;
}

// The window moves once the pointer has left the press by a few pixels with
// the button held. Handing the pointer to the window manager on the press
// itself would keep the second press of a double click from the page.
const DRAG_SLOP = 4;
let pressAt = null;

function onDragMouseDown(e) {
  pressAt = e.button === 0 && e.detail <= 1 && dragTarget(e) ? { x: e.screenX, y: e.screenY } : null;
}

function onDragMouseMove(e) {
  if (!pressAt) return;
  if (!(e.buttons & 1)) {
    pressAt = null;
    return;
  }
  if (Math.abs(e.screenX - pressAt.x) < DRAG_SLOP && Math.abs(e.screenY - pressAt.y) < DRAG_SLOP) return;
  pressAt = null;
  windowOp('start_dragging').catch(() => {});
}

function onDragMouseUp() {
  pressAt = null;
}

function onDragDoubleClick(e) {
  if (e.button !== 0 || !dragTarget(e)) return;
  windowOp('toggle_maximize').catch(() => {});
}

let installed = false;

export function installPageGuards() {
  if (installed || typeof document === 'undefined') return;
  installed = true;
  document.addEventListener('contextmenu', contextMenuGuard);
  document.addEventListener('keydown', browserKeyGuard, true);
  document.addEventListener('mousedown', onDragMouseDown);
  document.addEventListener('mousemove', onDragMouseMove);
  document.addEventListener('mouseup', onDragMouseUp);
  document.addEventListener('dblclick', onDragDoubleClick);
}

installPageGuards();
