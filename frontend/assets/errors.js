// The error codes of the native side that the pages answer in their own
// words, as src/core/errors.h declares them. A code with a detail arrives as
// `code:detail` (`rate_limited:7`, `conflict:toggle_lock`).
export const ERRORS = Object.freeze({
  // Files of the player's folders.
  fileIsLink: 'file_is_link',
  fileNotRegular: 'file_not_regular',
  fileTooLarge: 'file_too_large',
  // The trade API.
  rateLimited: 'rate_limited',
  network: 'network',
  badResponse: 'bad_response',
  // Typing into the game.
  gameNotFocused: 'game_not_focused',
  // Hotkeys.
  conflict: 'conflict',
  // Loot filters.
  exists: 'exists',
  noDir: 'no_dir',
  badName: 'bad_name',
  notTarnwick: 'not_tarnwick',
  // Clips.
  noSoundServer: 'no_sound_server',
  // Links handed to the desktop.
  tooManyLinks: 'too_many_links',
  addressRefused: 'address_refused',
});

