// The calculators page: weapon damage, resistances and a currency converter.
// Every input is remembered in local storage under "calc".
import { tr } from '../icons.js';
import { afterLoad, readStoredJson, clockTime } from './util.js';
import { loadRates } from './api.js';
import {
  DASH, RESISTANCES, formatOneDecimal, weaponDps, parseWeaponText, resistanceRow, convert,
  parseCalcState,
} from './calculators-model.js';

const DAMAGE = ['cd-phys', 'cd-ele', 'cd-chaos', 'cd-aps'];
const RES = ['cr-penalty', ...RESISTANCES.flatMap((r) => [`cr-${r}`, `cr-${r}-max`])];
const CONVERTER = ['cc-amount', 'cc-from'];

const page = {
  fields: {}, // the typed values by field id, stored as "calc"
  rates: null,
  ratesAsked: 0,
  ratesTaken: 0,
};

const $ = (id) => document.getElementById(id);

function store() {
  try {
    localStorage.setItem('calc', JSON.stringify(page.fields));
  } catch (_) { /* storage refused: the inputs still work for this run */ }
}

function remember(id) {
  page.fields[id] = $(id).value;
  store();
}

function restore() {
  page.fields = parseCalcState(readStoredJson('calc', {}));
  for (const id of [...DAMAGE, ...RES, ...CONVERTER]) {
    if (!Object.prototype.hasOwnProperty.call(page.fields, id)) continue;
    const v = page.fields[id];
    if (typeof v !== 'string' && typeof v !== 'number') continue;
    const el = $(id);
    if (el.tagName === 'SELECT' && ![...el.options].some((o) => o.value === String(v))) continue;
    el.value = String(v);
  }
}

function drawDamage() {
  const r = weaponDps({
    phys: $('cd-phys').value, ele: $('cd-ele').value, chaos: $('cd-chaos').value, aps: $('cd-aps').value,
  });
  $('cd-pdps').textContent = r.pdps;
  $('cd-edps').textContent = r.edps;
  $('cd-cdps').textContent = r.cdps;
  $('cd-total').textContent = r.total;
}

function drawResistances() {
  const penalty = $('cr-penalty').value;
  for (const name of RESISTANCES) {
    const r = resistanceRow({ total: $(`cr-${name}`).value, cap: $(`cr-${name}-max`).value, penalty });
    $(`cr-${name}-out`).textContent = r.out;
    const cell = $(`cr-${name}-diff`);
    cell.classList.remove('good', 'bad');
    if (!r.diff) {
      cell.textContent = '';
      continue;
    }
    cell.textContent = r.diff.n === null ? tr(r.diff.key) : tr(r.diff.key, { n: r.diff.n });
    cell.classList.add(r.diff.cls);
  }
}

function drawConverter() {
  const rows = convert($('cc-amount').value, $('cc-from').value, page.rates).map((c) => {
    const row = document.createElement('div');
    row.className = 'cc-row';
    const img = document.createElement('img');
    img.src = `/currency/${c.id}.png`;
    img.alt = '';
    img.width = 26;
    img.height = 26;
    img.draggable = false;
    const name = document.createElement('span');
    name.className = 'cc-name';
    name.textContent = c.name;
    const val = document.createElement('b');
    val.className = 'cc-val';
    val.textContent = c.value === null ? DASH : formatOneDecimal(c.value);
    row.append(img, name, val);
    return row;
  });
  $('cc-out').replaceChildren(...rows);
  const hour = page.rates ? Number(page.rates.hour) : NaN;
  $('cc-src').textContent = page.rates
    ? tr('ccSource', { l: String(page.rates.league ?? ''), h: Number.isFinite(hour) ? clockTime(hour * 1000) : DASH })
    : tr('ccNoData');
}

function pasted() {
  const f = parseWeaponText($('cd-paste').value);
  const msg = $('cd-msg');
  if (!f) {
    msg.textContent = tr('calcPasteNone');
    return;
  }
  msg.textContent = tr('calcPasted');
  for (const [id, v] of [['cd-phys', f.phys], ['cd-ele', f.ele], ['cd-chaos', f.chaos], ['cd-aps', f.aps]]) {
    $(id).value = v;
    page.fields[id] = v;
  }
  store();
  drawDamage();
}

function clearDamage() {
  for (const id of DAMAGE) {
    $(id).value = '';
    delete page.fields[id];
  }
  $('cd-paste').value = '';
  $('cd-msg').textContent = '';
  store();
  drawDamage();
}

export function initCalculatorsPage() {
  restore();
  const on = (ids, type, draw) => {
    for (const id of ids) {
      $(id).addEventListener(type, () => {
        remember(id);
        draw();
      });
    }
  };
  on(DAMAGE, 'input', drawDamage);
  on(RES, 'input', drawResistances);
  on(['cc-amount'], 'input', drawConverter);
  on(['cc-from'], 'change', drawConverter);
  $('cd-paste').addEventListener('input', pasted);
  $('cd-clear').addEventListener('click', clearDamage);
  drawDamage();
  drawResistances();
  // The converter's currency pictures wait for the window to have loaded.
  afterLoad(drawConverter);
}

// A record that arrives after a later request's answer is not taken over it.
export async function refreshConverterRates() {
  const asked = ++page.ratesAsked;
  try {
    const r = await loadRates();
    if (r && typeof r === 'object' && asked > page.ratesTaken) {
      page.rates = r;
      page.ratesTaken = asked;
    }
  } catch (_) { /* the previous rates stay */ }
  drawConverter();
}
