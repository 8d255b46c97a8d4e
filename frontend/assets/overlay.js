// The campaign-guide overlay: the current zone's steps, level advice, the
// next zones and the rewards still to take, over the game.
import { currentWindow } from './window.js';
import { invoke, listen, trHtml, applyTranslations, setLanguage, languageIndex, iconSvg, fillIconPlaceholders } from './icons.js';
import { escapeHtml } from './html.js';
import {
  loadProgress, saveProgress, readPref, writePref, decideMode, recordState, toggleStep, stepKey,
  zoneLevel, levelAdvice, actProgress, nextZones, remainingRewards, charLabel,
  COLLAPSED_KEY, HEIGHT_KEY, DEFAULT_HEIGHT, MIN_EXPANDED_HEIGHT, MIN_WIDTH,
} from './overlay-model.js';
import { EVENTS } from './events.js';

const $ = (id) => document.getElementById(id);
const pair = (p) => escapeHtml(Array.isArray(p) ? p[languageIndex()] : '');
const store = globalThis.localStorage;
const win = currentWindow();

const page = {
  state: null,
  charName: undefined, // undefined until the first state, so the first always loads
  progress: loadProgress(store, null),
  collapsed: readPref(store, COLLAPSED_KEY, (v) => typeof v === 'boolean', false),
  sentOff: null,
  selfResizing: false,
  shown: null, // the zone whose steps are on screen, for ticking
  html: '',
};

function waitingHtml(line) {
  return `<p class="center muted">${trHtml(line)}</p>`;
}

function offHtml(reason) {
  return `<div class="off"><b>${trHtml('offTitle')}</b><p>${trHtml(reason === 'maps' ? 'offMaps' : 'offOther')}</p></div>`;
}

function stepsHtml(zone, index) {
  if (index < 0) return `<p class="muted">${trHtml('unknownZone')}</p>`;
  if (zone.steps.length === 0) return `<p class="muted">${trHtml('noSteps')}</p>`;
  const items = zone.steps.map((s, i) => {
    const ticked = page.progress.done[stepKey(zone, i)] === true;
    let li = `<li class="step${ticked ? ' done' : ''}" data-step="${i}">${iconSvg(ticked ? 'check' : 'box', 14)}<div class="st">`;
    li += `<span class="st-text">${pair(s.t)}</span>`;
    if (s.opt) li += ` <i class="opt">(${trHtml('optional')})</i>`;
    if (s.reward) li += `<div class="reward">${iconSvg('star', 12)}<span>${pair(s.reward)}</span></div>`;
    return `${li}</div></li>`;
  });
  return `<ul class="steps">${items.join('')}</ul>`;
}

function adviceHtml(zone, level) {
  if (zone.town || level == null) return '';
  const a = levelAdvice(page.state.char_level, level);
  if (!a) return '';
  if (a.kind === 'low') return `<p class="warn bad">${trHtml('lowLevel')} (${a.level} &lt; ${a.zone})</p>`;
  return `<p class="warn">${trHtml('overLevel', { n: a.n })}</p>`;
}

function nextHtml(act, zone) {
  const zones = nextZones(act, zone, page.progress.visited);
  if (zones.length === 0) return '';
  const items = zones.map((z) => {
    const lv = Number.isFinite(z.level) ? ` Lv ${z.level}` : '';
    const parts = z.steps.filter((s) => !s.opt || s.reward)
      .map((s) => pair(s.t) + (s.reward ? ` <span class="star">${iconSvg('star', 10)}</span>` : ''));
    const sub = parts.length ? `<div class="sub">${parts.join(' · ')}</div>` : '';
    return `<li><b>${escapeHtml(z.name)}</b>${lv}${sub}</li>`;
  });
  return `<h3>${trHtml('next')}</h3><ol class="next">${items.join('')}</ol>`;
}

function rewardsHtml(act) {
  const left = remainingRewards(act, page.progress.done);
  if (left.length === 0) return `<h3>${trHtml('remaining')}</h3><p class="muted">${trHtml('allRewards')}</p>`;
  const items = left.map((r) => `<li><b>${pair(r.reward)}</b> — ${escapeHtml(r.zone.name)}</li>`);
  return `<h3>${trHtml('remaining')}</h3><ul class="rewards">${items.join('')}</ul>`;
}

function activeHtml({ act, zone, index }, paused) {
  const p = actProgress(act, page.progress.visited);
  let h = `<div class="act"><div class="act-head"><span>${pair(act.title)}</span><span>${p.done}/${p.total}</span></div>` +
    `<div class="act-bar"><div style="width:${p.percent}%"></div></div></div>`;
  if (paused) h += `<div class="banner">${trHtml('paused')}</div>`;
  const level = zoneLevel(zone, page.state);
  h += `<div class="zone-head"><span class="zone-name">${escapeHtml(zone.name)}</span>`;
  if (zone.town) h += iconSvg('home', 14, 'town-ic');
  if (zone.side) h += `<span class="tag">${trHtml('sideZone')}</span>`;
  h += '</div>';
  if (zone.town) h += `<p class="zone-sub">${trHtml('town')}</p>`;
  else if (level != null) h += `<p class="zone-sub">${trHtml('zoneLevel')} ${level}</p>`;
  h += adviceHtml(zone, level);
  h += stepsHtml(zone, index);
  h += nextHtml(act, zone);
  h += rewardsHtml(act);
  return h;
}

function render() {
  $('char').textContent = charLabel(page.state);
  const m = decideMode(page.state, page.progress);
  const off = m.mode === 'off';
  if (off !== page.sentOff) {
    page.sentOff = off;
    invoke('set_guide_off', { off }).catch(() => {});
  }
  page.shown = m.mode === 'active' && m.found.index >= 0 ? m.found.zone : null;
  let html;
  if (m.mode === 'waiting') html = waitingHtml(m.line);
  else if (off) html = offHtml(m.reason);
  else html = activeHtml(m.found, m.paused);
  // Most states repeat what is on screen (a level line, a new log chunk):
  // the content is only replaced when it would look different.
  if (html !== page.html) {
    page.html = html;
    $('content').innerHTML = html;
  }
}

function onState(state) {
  if (!state || typeof state !== 'object') return;
  const name = typeof state.char_name === 'string' && state.char_name ? state.char_name : null;
  if (name !== page.charName) {
    page.charName = name;
    page.progress = loadProgress(store, name);
  }
  page.state = state;
  recordState(page.progress, state);
  saveProgress(store, name, page.progress);
  render();
}

function onContentClick(e) {
  const li = e.target.closest && e.target.closest('li.step');
  if (!li || !page.shown) return;
  toggleStep(page.progress, page.shown, Number(li.dataset.step));
  saveProgress(store, page.charName ?? null, page.progress);
  render();
}

// The window in logical pixels.
async function logicalSize() {
  const [size, scale] = await Promise.all([win.innerSize(), win.scaleFactor()]);
  const s = Number(scale) > 0 ? Number(scale) : 1;
  return { width: Math.round(size.width / s), height: Math.round(size.height / s) };
}

const headerHeight = () => Math.ceil($('header').getBoundingClientRect().height) + 2;

async function ownResize(fn) {
  page.selfResizing = true;
  try {
    await fn();
  } finally {
    page.selfResizing = false;
  }
}

async function applyCollapsed() {
  document.body.classList.toggle('collapsed', page.collapsed);
  $('btn-collapse').innerHTML = iconSvg(page.collapsed ? 'down' : 'up', 15);
  const h = headerHeight();
  try {
    const cur = await logicalSize();
    await ownResize(async () => {
      if (page.collapsed) {
        if (cur.height > h + 8) writePref(store, HEIGHT_KEY, cur.height);
        await win.setMinSize(MIN_WIDTH, h);
        await win.setMaxSize(4000, h);
        await win.setSize(cur.width, h);
      } else {
        const stored = readPref(store, HEIGHT_KEY, (v) => Number.isFinite(v) && v > 0, DEFAULT_HEIGHT);
        await win.setMaxSize(null);
        await win.setMinSize(MIN_WIDTH, MIN_EXPANDED_HEIGHT);
        await win.setSize(cur.width, Math.max(MIN_EXPANDED_HEIGHT, stored));
      }
    });
  } catch (_) {
    // No window operations (a refused call): the page still shows its state.
  }
}

async function onResized(physical) {
  if (!page.collapsed || page.selfResizing || !physical) return;
  const h = headerHeight();
  try {
    const scale = Number(await win.scaleFactor()) || 1;
    if (physical.height / scale > h + 2) {
      await ownResize(() => win.setSize(Math.round(physical.width / scale), h));
    }
  } catch (_) {
    // Left as the desktop made it.
  }
}

function start() {
  fillIconPlaceholders();
  applyTranslations();
  $('content').addEventListener('click', onContentClick);
  // A double click on the header would maximise the panel over the game.
  $('header').addEventListener('dblclick', (e) => e.stopPropagation());
  $('btn-collapse').addEventListener('click', () => {
    page.collapsed = !page.collapsed;
    writePref(store, COLLAPSED_KEY, page.collapsed);
    applyCollapsed();
  });
  $('btn-lock').addEventListener('click', () => invoke('set_locked', { locked: true }).catch(() => {}));
  listen(EVENTS.gameState, (e) => onState(e.payload));
  listen(EVENTS.locked, (e) => document.body.classList.toggle('locked', e.payload === true));
  listen(EVENTS.langChanged, (e) => {
    setLanguage(e.payload);
    render();
  });
  listen(EVENTS.progressReset, () => {
    page.progress = loadProgress(store, page.charName ?? null);
    render();
  });
  win.onResized(onResized);
  // Without an answer the page still draws its waiting line and tells the
  // native side it has something to show.
  invoke('get_state').then((s) => (s && typeof s === 'object' ? onState(s) : render()), () => render());
  applyCollapsed();
}

start();
