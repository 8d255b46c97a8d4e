#pragma once
// The error codes commands answer pages with, each declared once. Pages
// show their own words for the codes they know (frontend/assets/errors.js
// declares those); other texts reach the player as they are. A code that
// carries a detail is written `code:detail` (`rate_limited:7`,
// `conflict:toggle_lock`), or `http_<status>`.
namespace morvi::errors {

// Files in the player's folders (core/files).
inline constexpr char file_is_link[] = "file_is_link";
inline constexpr char file_not_regular[] = "file_not_regular";
inline constexpr char file_too_large[] = "file_too_large";

// Names and documents the pages hand over.
inline constexpr char bad_name[] = "bad_name";
inline constexpr char invalid_name[] = "invalid_name";
inline constexpr char bad_json[] = "bad_json";
inline constexpr char too_large[] = "too_large";
inline constexpr char no_config_dir[] = "no_config_dir";

// The network: the trade API, the currency rates, downloads and updates.
inline constexpr char network[] = "network";
inline constexpr char bad_response[] = "bad_response";
inline constexpr char rate_limited[] = "rate_limited";
inline constexpr char http[] = "http_";
inline constexpr char download[] = "download_";
inline constexpr char retired[] = "retired";
inline constexpr char bad_ids[] = "bad_ids";
inline constexpr char bad_kind[] = "bad_kind";

// Loot filters.
inline constexpr char bad_level[] = "bad_level";
inline constexpr char bad_tag[] = "bad_tag";
inline constexpr char no_tag[] = "no_tag";
inline constexpr char no_dir[] = "no_dir";
inline constexpr char exists[] = "exists";
inline constexpr char not_tarnwick[] = "not_tarnwick";
inline constexpr char custom_too_large[] = "custom_too_large";

// Hotkeys.
inline constexpr char invalid_key[] = "invalid_key";
inline constexpr char needs_modifier[] = "needs_modifier";
inline constexpr char fixed[] = "fixed";
inline constexpr char conflict[] = "conflict";
inline constexpr char already_grabbed[] = "already_grabbed";

// Typing into the game.
inline constexpr char game_not_focused[] = "game_not_focused";
inline constexpr char not_allowed[] = "not_allowed";
inline constexpr char invalid_text[] = "invalid_text";
inline constexpr char type_failed[] = "type_failed";
inline constexpr char no_xtest[] = "no_xtest";
inline constexpr char no_keymap[] = "no_keymap";
inline constexpr char no_keycode[] = "no_keycode";
inline constexpr char no_spare_keycode[] = "no_spare_keycode";

// Screenshots, clips and the clipboard.
inline constexpr char no_display[] = "no_display";
inline constexpr char capture_failed[] = "capture_failed";
inline constexpr char window_gone[] = "window_gone";
inline constexpr char not_viewable[] = "not_viewable";
inline constexpr char unsupported_format[] = "unsupported_format";
inline constexpr char unsupported[] = "unsupported";
inline constexpr char alloc_failed[] = "alloc_failed";
inline constexpr char clipboard_busy[] = "clipboard_busy";
inline constexpr char clipboard_failed[] = "clipboard_failed";
inline constexpr char no_sound_server[] = "no_sound_server";
inline constexpr char no_segments[] = "no_segments";
inline constexpr char timeout[] = "timeout";

// Links handed to the desktop.
inline constexpr char too_many_links[] = "too_many_links";
inline constexpr char address_refused[] = "address_refused";

}  // namespace morvi::errors
