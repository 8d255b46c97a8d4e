// Draws the session tracker and feeds it the game's events.
import { invoke, listen } from '../bridge.js';
import { translate, tr, trHtml } from '../icons.js';
import { escapeHtml } from '../html.js';
import { beatTimer, clockTime, setText, setHtml } from './util.js';
import { flushOnQuit } from './saves.js';
import { everySecondWhileSeen, refreshTicker } from './ticker.js';
import { confirmDialog } from './dialog.js';
import {
  SESSION_KEY, KINDS, loadRecord, newTracker, setGameRunning, onSessionLogEvent, resetSession,
  accruePlay, sessionView, formatDuration, openRun,
} from './session-model.js';
import { EVENTS } from '../events.js';

const COLORS = { campaign: '#d8b36a', map: '#6aa6bf', town: '#8f8778', other: '#4a4337' };

const SAVE_EVERY_MS = 30000;

const page = {
  tracker: null,
  charName: () => null,
  // The 30 s play-time save, awake only while the game runs.
  playSaves: null,
};

function readStored() {
  try {
    return localStorage.getItem(SESSION_KEY);
  } catch (_) {
    return null;
  }
}

// Runs when the module loads, before the tracker starts.
export function loadSession() {
  page.tracker = newTracker(loadRecord(readStored(), Date.now()).record);
}

function save() {
  try {
    localStorage.setItem(SESSION_KEY, JSON.stringify(page.tracker.rec));
  } catch (_) { /* storage full or gone: the record stays in memory */ }
}

const $ = (id) => document.getElementById(id);
const sections = new Map();
const visible = (body) => {
  if (!sections.has(body)) sections.set(body, document.querySelector(`.page[data-body="${body}"]`));
  const el = sections.get(body);
  return Boolean(el && !el.hidden);
};

function fill(prefix, v) {
  setText($(`${prefix}-total`), v.total);
  setText($(`${prefix}-deaths`), v.deaths);
  setText($(`${prefix}-levels`), v.levels);
  setText($(`${prefix}-loading`), v.loading);
}

export function renderSession() {
  if (!page.tracker) return;
  const now = Date.now();
  const v = sessionView(page.tracker, now);
  if (visible('home')) fill('hs', v);
  if (!visible('session')) return;
  fill('s', v);
  setText($('s-since'), tr('sessionSince', { t: clockTime(page.tracker.rec.start) }));

  const sum = Math.max(1, KINDS.reduce((a, k) => a + v.split[k], 0));
  setHtml($('s-split-bar'), KINDS.filter((k) => v.split[k] > 0)
    .map((k) => `<span style="background:${COLORS[k]};width:${(v.split[k] / sum) * 100}%"></span>`).join(''));
  setHtml($('s-split-legend'), KINDS.map((k) => `<span><i class="swatch" style="background:${COLORS[k]}"></i>`
    + `${escapeHtml(translate(`kind_${k}`) ?? k)} <b>${formatDuration(v.split[k])}</b></span>`).join(''));

  setText($('m-count'), v.runCount);
  setText($('m-avg'), v.avgRun);
  setText($('m-deaths'), v.mapDeaths);
  const open = openRun(page.tracker.rec);
  const runs = page.tracker.rec.runs;
  if (!runs.length) {
    setHtml($('m-list'), `<tr><td colspan="5" class="empty-row">${trHtml('noRuns')}</td></tr>`);
  } else {
    setHtml($('m-list'), runs.slice().reverse().map((r) => {
      const live = r === open;
      const ms = r.activeMs + (live ? v.extra : 0);
      const deaths = r.deaths > 0 ? `<span class="dead">${r.deaths}</span>` : '0';
      return `<tr${live ? ' class="active"' : ''}><td>${live ? '<span class="live"></span>' : ''}${escapeHtml(r.name)}</td>`
        + `<td>${r.level === null ? '—' : escapeHtml(r.level)}</td><td class="r">${formatDuration(ms)}</td>`
        + `<td class="r">${deaths}</td><td class="muted">${escapeHtml(clockTime(r.startedAt))}</td></tr>`;
    }).join(''));
  }
}

// Brings the play time up to now and writes it down.
function savePlay() {
  if (!page.tracker.running) return;
  accruePlay(page.tracker, Date.now());
  save();
}

function applyRunning(r) {
  if (setGameRunning(page.tracker, r, Date.now())) {
    if (page.playSaves) page.playSaves.follow(page.tracker.running);
    save();
    renderSession();
    refreshTicker();
  }
}

export function initSessionTracker(getCharName) {
  page.charName = getCharName;
  if (!page.tracker) loadSession();
  listen(EVENTS.logEvent, ({ payload }) => {
    onSessionLogEvent(page.tracker, payload, Date.now(), page.charName);
    save();
    renderSession();
  });
  listen(EVENTS.gameRunning, ({ payload }) => applyRunning(payload === true));
  $('btn-session-reset').addEventListener('click', async () => {
    const ok = await confirmDialog({
      title: tr('dlgNewSession'),
      message: tr('newSessionConfirm'),
      ok: tr('dlgReset'),
      icon: 'reset',
    });
    if (!ok) return;
    resetSession(page.tracker, Date.now());
    save();
    renderSession();
  });
  // Play time is written every 30 s while the game runs, and at quit;
  // without the game the timer does not wake at all.
  page.playSaves = beatTimer(Date.now(), SAVE_EVERY_MS, savePlay);
  page.playSaves.follow(page.tracker.running);
  flushOnQuit(savePlay);
  invoke('get_game_running').then((r) => applyRunning(r === true), () => {});
  // The session's clock moves only while the game runs.
  everySecondWhileSeen(renderSession, () => Boolean(page.tracker && page.tracker.running));
  renderSession();
}
