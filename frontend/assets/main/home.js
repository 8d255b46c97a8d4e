// The home page: who is playing, where, and how far the current act is walked.
import { tr, languageIndex } from '../icons.js';
import { guideActs, findGuideZone, zoneKey, mainZones } from '../guide.js';
import { readStoredJson } from './util.js';
import { shell, charName } from './state.js';

export const PORTRAITS = new Set([
  'abyssal-lich', 'acolyte-of-chayula', 'amazon', 'assassin', 'blood-mage', 'chronomancer', 'deadeye',
  'disciple-of-varashta', 'druid', 'duelist', 'gemling-legionnaire', 'huntress', 'infernalist', 'infiltrator',
  'invoker', 'knight', 'lich', 'martial-artist', 'master-at-arms', 'mercenary', 'monk', 'oracle', 'pathfinder',
  'ranger', 'ritualist', 'shadow', 'shaman', 'smith-of-kitava', 'sorceress', 'spirit-walker', 'stormweaver',
  'tactician', 'titan', 'warbringer', 'warrior', 'witch', 'witchhunter',
]);

export function portraitPath(cls) {
  if (typeof cls !== 'string') return null;
  const key = cls.trim().toLowerCase().replace(/\s+/g, '-');
  return PORTRAITS.has(key) ? `/portraits/${key}.svg` : null;
}

const $ = (id) => document.getElementById(id);

export function renderFocus() {
  const text = tr(shell.focused ? 'gameFocused' : 'gameNotFocused');
  for (const id of ['pill-game', 't-game']) {
    const el = $(id);
    if (!el) continue;
    el.classList.toggle('on', shell.focused);
    const label = el.querySelector('.pill-text') || el;
    label.textContent = text;
  }
}

function setEmblem(name, cls) {
  const el = $('h-emblem');
  const path = portraitPath(cls);
  const initial = () => {
    el.classList.remove('portrait');
    el.textContent = name ? [...name][0].toUpperCase() : '?';
  };
  if (!path) {
    initial();
    return;
  }
  el.classList.add('portrait');
  el.textContent = '';
  const img = document.createElement('img');
  img.alt = cls;
  img.draggable = false;
  img.addEventListener('error', initial, { once: true });
  img.src = path;
  el.appendChild(img);
}

export function renderHome() {
  const g = shell.game || {};
  const name = charName();
  setEmblem(name, g.char_class);
  $('h-name').textContent = name ?? tr('noCharacter');
  $('h-class').textContent = typeof g.char_class === 'string' ? g.char_class : '';
  $('h-level').textContent = g.char_level !== null && g.char_level !== undefined ? String(Number(g.char_level)) : '—';

  let zone = '—';
  if (g.zone) {
    zone = g.zone_name || g.zone;
    if (g.zone_level) zone += ` · ${tr('zoneLevel')} ${g.zone_level}`;
  }
  $('h-zone').textContent = zone;

  const found = g.zone || g.zone_name ? findGuideZone(g.zone ?? null, g.zone_name ?? null) : null;
  const act = found && found.act;
  const actEl = $('h-act');
  if (act && act.act <= guideActs.length) {
    const progress = readStoredJson(`progress:${name ?? '_'}`, {});
    const visited = progress && typeof progress === 'object' && progress.visited && typeof progress.visited === 'object'
      ? progress.visited : {};
    const zones = mainZones(act);
    const done = zones.filter((z) => visited[zoneKey(z)] === true).length;
    const title = Array.isArray(act.title) ? act.title[languageIndex()] : String(act.title ?? '');
    $('h-act-title').textContent = title;
    $('h-act-count').textContent = `${done} / ${zones.length}`;
    $('h-act-bar').style.width = `${Math.round((done / Math.max(1, zones.length)) * 100)}%`;
    actEl.hidden = false;
  } else {
    actEl.hidden = true;
  }

  const ov = $('h-overlay');
  ov.textContent = tr(found ? 'overlayOn' : 'overlayOff');
  ov.classList.toggle('on', Boolean(found));
  renderFocus();
}

export function showLogStatus(text) {
  $('log-status').textContent = text;
  $('log-status').title = text;
  $('log-tile').hidden = false;
  $('home-tiles').classList.add('with-log');
}

export function hideLogStatus() {
  $('log-tile').hidden = true;
  $('home-tiles').classList.remove('with-log');
}
