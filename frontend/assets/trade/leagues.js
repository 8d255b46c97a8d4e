// The trade league: the player's stored choice, else the first current
// softcore league the trade site lists.
import { invoke } from '../bridge.js';

function storedLeague() {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage.getItem('league');
  } catch (_) {
    return null;
  }
}

export async function defaultLeague() {
  const stored = storedLeague();
  if (stored) return stored;
  let doc;
  try {
    doc = await invoke('trade_data', { kind: 'leagues' });
  } catch (_) {
    return 'Standard';
  }
  const ids = leagueIds(doc);
  const league = ids.find((id) => id !== 'Standard' && id !== 'Hardcore' && !id.startsWith('HC ') && !id.includes('Hardcore')) || 'Standard';
  try {
    if (typeof localStorage !== 'undefined') localStorage.setItem('league', league);
  } catch (_) {
    // Not stored: the next check asks again.
  }
  return league;
}

function leagueIds(doc) {
  const list = doc && Array.isArray(doc.result) ? doc.result : [];
  return list.filter((l) => l && typeof l.id === 'string').map((l) => l.id);
}

export async function leagueList() {
  return leagueIds(await invoke('trade_data', { kind: 'leagues' }));
}
