// The loot-filter page: pick Tarnwick's strictness and style, name the file,
// add rules of one's own, install into the game's documents folder; list the
// filters there, load the rules of one of ours back, open the folder.
import { invoke, openUrl, translate, tr, iconSvg } from '../icons.js';
import { confirmDialog } from './dialog.js';
import { fileErrorText } from './util.js';
import {
  LEVELS, STYLES, pickLevel, pickStyle, styleLabel, generatedName, checkedName, listedFile, installReady,
  sizeText, modifiedText, releaseLine, installError, repositoryLink,
} from './lootfilter-model.js';

const $ = (id) => document.getElementById(id);

const page = {
  release: null,
  listing: null,
  busy: false,
  nameTouched: false,
  // The last status message, kept as a key so a language switch can redraw it.
  status: null,
  // Only the newest of overlapping queries is drawn.
  listSeq: 0,
  releaseSeq: 0,
};

function stored(key) {
  try {
    return localStorage.getItem(key);
  } catch (_) {
    return null;
  }
}

function store(key, value) {
  try {
    localStorage.setItem(key, value);
  } catch (_) { /* the choice still holds on the page */ }
}

function option(value, label) {
  const o = document.createElement('option');
  o.value = value;
  o.textContent = label;
  return o;
}

function fillChoices() {
  const level = $('lf-level');
  const style = $('lf-style');
  const lv = pickLevel(level.value, stored('lfLevel'));
  const st = pickStyle(style.value, stored('lfStyle'));
  level.replaceChildren(...LEVELS.map((l) => option(l.value, translate(l.key) ?? l.value)));
  style.replaceChildren(...STYLES.map((s) => option(s, s ? styleLabel(s) : tr('lfStyleDefault'))));
  level.value = lv;
  style.value = st;
}

function suggestName() {
  if (!page.nameTouched) $('lf-name').value = generatedName($('lf-level').value, $('lf-style').value);
}

function drawStatus() {
  const el = $('lf-status');
  const s = page.status;
  el.textContent = s ? tr(s.key, s.values) : '';
  el.classList.toggle('error', Boolean(s && s.kind === 'error'));
  el.classList.toggle('good', Boolean(s && s.kind === 'good'));
}

function say(key, values, kind = '') {
  page.status = { key, values, kind };
  drawStatus();
}

function drawButton() {
  $('lf-install').disabled = page.busy || !installReady(page.release, page.listing);
}

function cell(className, content) {
  const td = document.createElement('td');
  if (className) td.className = className;
  if (content !== undefined) td.textContent = content;
  return td;
}

function fileRow(file) {
  const row = document.createElement('tr');
  const name = typeof file.name === 'string' ? file.name : '';
  const first = cell();
  const box = document.createElement('div');
  box.className = 'lf-fname';
  box.innerHTML = iconSvg('filter', 14);
  const label = document.createElement('span');
  label.className = 'lf-label';
  label.textContent = name;
  if (file.ours === true) {
    const tag = document.createElement('span');
    tag.className = 'lf-tag';
    tag.textContent = 'Halvane';
    label.appendChild(tag);
  }
  box.appendChild(label);
  first.appendChild(box);
  if (typeof file.error === 'string') {
    const why = document.createElement('div');
    why.className = 'shot-sub file-error';
    why.textContent = fileErrorText(file.error, (k) => tr(k));
    first.appendChild(why);
  }
  const edit = cell('r');
  if (file.ours === true) {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'btn sm lf-edit';
    b.textContent = tr('lfEdit');
    b.addEventListener('click', () => editRules(name));
    edit.appendChild(b);
  }
  row.append(first, cell('r', sizeText(file.size)), cell('', modifiedText(file.modified)), edit);
  return row;
}

function drawListing() {
  const l = page.listing;
  const dir = l && typeof l.dir === 'string' ? l.dir : '';
  // The box runs right to left so that a long path loses its start, not its
  // end; the path itself is set apart as left-to-right text.
  const path = document.createElement('bdi');
  path.textContent = dir;
  $('lf-dir').replaceChildren(path);
  $('lf-dir').title = dir;
  $('lf-nodir').hidden = Boolean(l && l.exists === true);
  const files = l && Array.isArray(l.files) ? l.files : [];
  const body = $('lf-list');
  if (!files.length) {
    const row = document.createElement('tr');
    const td = cell('empty-row', tr('lfNoFiles'));
    td.colSpan = 4;
    row.appendChild(td);
    body.replaceChildren(row);
  } else {
    body.replaceChildren(...files.map(fileRow));
  }
}

async function loadListing() {
  const seq = ++page.listSeq;
  let listing = null;
  try {
    const r = await invoke('filter_list');
    listing = r && typeof r === 'object' ? r : null;
  } catch (_) {
    listing = null;
  }
  if (seq !== page.listSeq) return;
  page.listing = listing;
  drawListing();
  drawButton();
}

async function loadRelease() {
  const seq = ++page.releaseSeq;
  const line = $('lf-release');
  line.textContent = tr('loading');
  line.classList.remove('error');
  let release = null;
  try {
    const r = await invoke('filter_release');
    release = r && typeof r === 'object' && typeof r.tag === 'string' ? r : null;
  } catch (_) {
    release = null;
  }
  if (seq !== page.releaseSeq) return;
  page.release = release;
  line.textContent = release ? releaseLine(release) : tr('lfReleaseError');
  line.classList.toggle('error', !release);
  drawButton();
}

export function refreshLootFilter() {
  fillChoices();
  suggestName();
  drawStatus();
  return Promise.all([loadListing(), loadRelease()]);
}

async function install() {
  if (page.busy || !page.release || !page.listing) return;
  const name = checkedName($('lf-name').value);
  if (name === null) {
    say('lfBadName', undefined, 'error');
    return;
  }
  let overwrite = false;
  if (listedFile(page.listing, name)) {
    const ok = await confirmDialog({
      title: tr('lfOverwriteTitle'),
      message: tr('lfOverwriteMsg', { n: name }),
      ok: tr('lfOverwriteOk'),
      danger: true,
      icon: 'filter',
    });
    if (!ok) return;
    // The dialog took its time: another install may have started meanwhile.
    if (page.busy) return;
    overwrite = true;
  }
  page.busy = true;
  drawButton();
  say('lfDownloading');
  const style = $('lf-style').value;
  try {
    await invoke('filter_install', {
      tag: page.release.tag,
      level: $('lf-level').value,
      style: style ? style : null,
      name,
      custom: $('lf-custom').value,
      overwrite,
    });
    say('lfInstalled', { n: name }, 'good');
    await loadListing();
  } catch (e) {
    const { key, values } = installError(e);
    say(key, values, 'error');
  } finally {
    page.busy = false;
    drawButton();
  }
}

async function editRules(name) {
  try {
    const rules = await invoke('filter_custom', { name });
    $('lf-custom').value = typeof rules === 'string' ? rules : '';
    $('lf-name').value = name;
    page.nameTouched = true;
    say('lfEditing', { n: name });
    $('lf-custom').focus();
  } catch (e) {
    say('lfFailed', { e: String(e) }, 'error');
  }
}

export function initLootFilterPage() {
  $('lf-level').addEventListener('change', () => {
    store('lfLevel', $('lf-level').value);
    suggestName();
  });
  $('lf-style').addEventListener('change', () => {
    store('lfStyle', $('lf-style').value);
    suggestName();
  });
  $('lf-name').addEventListener('input', () => { page.nameTouched = true; });
  $('lf-install').addEventListener('click', install);
  $('lf-refresh').addEventListener('click', refreshLootFilter);
  $('lf-open').addEventListener('click', () => { invoke('filter_open_dir').catch(() => {}); });
  $('lf-repo').addEventListener('click', (e) => {
    e.preventDefault();
    openUrl(repositoryLink(page.release));
  });
}
