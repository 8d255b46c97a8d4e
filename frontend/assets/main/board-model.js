// The service board's rules that need no document: the fixed vocabularies,
// the whisper lines, the board league, what a listing search asks for, the
// body of a new listing, and which actions a listing or a request offers.
import { chatText, isCharacterName } from '../trade/chat.js';

export const KINDS = ['service', 'wtb', 'wts'];
export const TABS = ['service', 'wtb', 'wts', 'mine', 'requests'];

// The same labels in both languages.
export const CATEGORIES = [
  ['boss_carry', 'Boss Carry'],
  ['trial_carry', 'Trial Carry'],
  ['leveling', 'Leveling'],
  ['map_hosting', 'Map Hosting'],
  ['crafting', 'Crafting'],
  ['challenges', 'Challenges'],
];
export const CURRENCIES = ['divine', 'exalted', 'chaos'];
export const REQUEST_STATES = ['pending', 'accepted', 'declined', 'completed', 'cancelled'];
export const REP_LEVELS = ['new', 'trusted', 'master', 'legend'];

// Ready lines for the game's chat, by language.
export const WHISPER_TEMPLATES = {
  tr: ['Müsait misin?', 'Party daveti atar mısın?', 'Hazırım, başlayalım.', 'Bitti, teşekkürler!'],
  en: ['Are you available?', 'Can you send a party invite?', "Ready, let's start.", 'Done, thanks!'],
};

// The game's own form of a private message, as one line: a name the chat
// would not take as one character's is refused (null), and nothing of the
// text can start a second line or turn it around.
export function whisperLine(characterName, text) {
  if (!isCharacterName(characterName) || chatText(characterName) !== characterName) return null;
  const body = chatText(text).trim();
  return body ? `@${characterName} ${body}` : null;
}

export function categoryLabel(id) {
  const c = CATEGORIES.find(([k]) => k === id);
  return c ? c[1] : String(id ?? '');
}

// The league the board works in; the key is shared with the other pages.
export function boardLeague(storage = globalThis.localStorage) {
  let v = null;
  try {
    v = storage.getItem('league');
  } catch (_) { /* no storage */ }
  return v ? v : 'Standard';
}

// What a browse list asks the service for.
export function listingFilter({ tab, category, league, online, q }) {
  const text = String(q ?? '').trim();
  return {
    kind: tab,
    category: tab === 'service' && category ? category : undefined,
    league,
    online: online ? true : undefined,
    q: text || undefined,
    pageSize: 50,
  };
}

// The body of a new listing from the form's raw values. The service judges
// lengths, categories and prices; the page only shapes the fields.
export function newListingBody({ kind, category, title, description, amount, currency }, league) {
  const a = String(amount ?? '').trim();
  const priceAmount = a === '' ? null : Number(a);
  return {
    kind,
    category: kind === 'service' ? category : null,
    league,
    title: String(title ?? '').trim(),
    description: String(description ?? '').trim(),
    priceAmount,
    priceCurrency: priceAmount === null ? null : currency,
  };
}

const hasName = (p) => Boolean(p && typeof p.characterName === 'string' && p.characterName);

// Buttons of a listing card: own ones bump and delete; another user's offer a
// request (services) and a whisper (when the owner named a character), and
// only once the board knows who the user is.
export function listingActions(listing, me, own) {
  if (own) return ['bump', 'delete'];
  const owner = listing && listing.owner;
  if (!me || !owner || owner.id === me.id) return [];
  const acts = [];
  if (listing.kind === 'service') acts.push('request');
  if (hasName(owner)) acts.push('whisper');
  return acts;
}

export function requestActions(request, role) {
  const s = request && request.status;
  const acts = [];
  if (role === 'incoming' && s === 'pending') acts.push('accept', 'decline');
  if (s === 'accepted') acts.push('complete');
  if (role === 'outgoing' && (s === 'pending' || s === 'accepted')) acts.push('cancel');
  if (request && request.canVouch === true) acts.push('vouch_up', 'vouch_down');
  return acts;
}

export function offersTemplates(request) {
  return Boolean(request && request.status === 'accepted' && hasName(request.other));
}
