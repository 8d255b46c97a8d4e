// Text for the game's chat: what a line sent to it, or a name whispered to,
// may hold.

// What could end a chat line and start another, or turn text around as it is
// shown: control characters, line and paragraph separators, bidi controls,
// and halves of a character.
const CHAT_UNSAFE = new RegExp('[\\u0000-\\u001f\\u007f-\\u009f\\u2028\\u2029\\u061c\\u200e\\u200f\\u202a-\\u202e\\u2066-\\u2069]'
  + '|[\\ud800-\\udbff](?![\\udc00-\\udfff])|(?<![\\ud800-\\udbff])[\\udc00-\\udfff]', 'g');

export function chatText(text) {
  return String(text ?? '').replace(CHAT_UNSAFE, '');
}

// A character name as the game's chat takes one after "@": no white space,
// no "@" or "/".
const CHARACTER_NAME = /^[^\s@/]{1,64}$/u;

export function isCharacterName(text) {
  return typeof text === 'string' && CHARACTER_NAME.test(text);
}

// The whisper of a listing as the chat may take it: one line addressed to
// the seller the card shows; null when it is addressed to anyone else.
export function whisperTo(seller, whisper) {
  if (typeof whisper !== 'string' || !isCharacterName(seller)) return null;
  const line = chatText(whisper).trim();
  return line.startsWith(`@${seller} `) && line.length > seller.length + 2 ? line : null;
}
