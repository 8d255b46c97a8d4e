/*
 * Turns accelerator texts into a modifier mask plus one canonical key name, and registers the
 * results as global shortcuts. normalize_hotkey splits a text at its plus signs and resolves
 * longer key names through the tables here. collect_hotkeys runs it over the stored bindings, and
 * set_hotkeys_active passes that list to the platform. A stored text that does not normalise is
 * skipped, so one bad binding does not disable the rest.
 */
#include "hotkeys/shortcut.h"

#include <array>
#include <optional>

#include "core/errors.h"
#include "core/unicode.h"
#include "core/app.h"
#include "core/app_state.h"

namespace morvi {

namespace {

// Every key name a binding may use, in the manner of W3C `code` values.
// clang-format off
constexpr std::array<std::string_view, 134> kNamedKeys = {
    "Backquote", "Backslash", "BracketLeft", "BracketRight", "Comma", "Equal", "IntlBackslash", "IntlRo", "IntlYen",
    "Minus", "Period", "Quote", "Semicolon", "Slash", "AltLeft", "AltRight", "Backspace", "CapsLock", "ContextMenu",
    "ControlLeft", "ControlRight", "Enter", "MetaLeft", "MetaRight", "ShiftLeft", "ShiftRight", "Space", "Tab",
    "Convert", "KanaMode", "Lang1", "Lang2", "Lang3", "Lang4", "Lang5", "NonConvert", "Delete", "End", "Help", "Home",
    "Insert", "PageDown", "PageUp", "ArrowDown", "ArrowLeft", "ArrowRight", "ArrowUp", "NumLock", "NumpadAdd",
    "NumpadBackspace", "NumpadClear", "NumpadClearEntry", "NumpadComma", "NumpadDecimal", "NumpadDivide",
    "NumpadEnter", "NumpadEqual", "NumpadHash", "NumpadMemoryAdd", "NumpadMemoryClear", "NumpadMemoryRecall",
    "NumpadMemoryStore", "NumpadMemorySubtract", "NumpadMultiply", "NumpadParenLeft", "NumpadParenRight",
    "NumpadStar", "NumpadSubtract", "Escape", "Fn", "FnLock", "PrintScreen", "ScrollLock", "Pause", "BrowserBack",
    "BrowserFavorites", "BrowserForward", "BrowserHome", "BrowserRefresh", "BrowserSearch", "BrowserStop", "Eject",
    "LaunchApp1", "LaunchApp2", "LaunchMail", "MediaPlayPause", "MediaSelect", "MediaStop", "MediaTrackNext",
    "MediaTrackPrevious", "Power", "Sleep", "AudioVolumeDown", "AudioVolumeMute", "AudioVolumeUp", "WakeUp", "Hyper",
    "Super", "Turbo", "Abort", "Resume", "Suspend", "Again", "Copy", "Cut", "Find", "Open", "Paste", "Props",
    "Select", "Undo", "Hiragana", "Katakana", "Unidentified", "BrightnessDown", "BrightnessUp", "DisplayToggleIntExt",
    "KeyboardLayoutSelect", "LaunchAssistant", "LaunchControlPanel", "LaunchScreenSaver", "MailForward", "MailReply",
    "MailSend", "MediaFastForward", "MediaPause", "MediaPlay", "MediaRecord", "MediaRewind", "MicrophoneMuteToggle",
    "PrivacyScreenToggle", "SelectTask", "ShowAllWindows", "ZoomToggle",
};
// clang-format on

struct Alias {
  std::string_view name, stands_for;
};
// Replacing the name makes two spellings of a key give equal codes: "VolumeUp" and "AudioVolumeUp"
// both end as "AudioVolumeUp". The replacement is not looked up again, so it must itself be in
// kNamedKeys.
constexpr std::array<Alias, 6> kAliases = {{
    {"OSLeft", "MetaLeft"},
    {"OSRight", "MetaRight"},
    {"VolumeDown", "AudioVolumeDown"},
    {"VolumeMute", "AudioVolumeMute"},
    {"VolumeUp", "AudioVolumeUp"},
    {"LaunchMediaPlayer", "MediaSelect"},
}};

// True when s is the prefix and then a number from lo to hi without a leading zero. For "F" with 1
// to 35, "F5" passes, "F05" fails on its zero, "F36" on the range and "Fn" on its letter.
bool has_number(std::string_view s, std::string_view prefix, int lo, int hi) {
  if (!s.starts_with(prefix)) return false;
  std::string_view digits = s.substr(prefix.size());
  // At most two digits keeps n at 99 or below, so the sum cannot overflow however long the text
  // is.
  if (digits.empty() || digits.size() > 2 || (digits.size() == 2 && digits[0] == '0')) return false;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return n >= lo && n <= hi;
}

// The canonical name of a key named by more than one byte.
std::optional<std::string> key_by_name(std::string_view name) {
  // Key names match by exact case, unlike modifiers: "KeyG" is found, "keyg" is not.
  if (name.size() == 4 && name.starts_with("Key") && name[3] >= 'A' && name[3] <= 'Z') return std::string(name);
  if (has_number(name, "Digit", 0, 9) || has_number(name, "Numpad", 0, 9) || has_number(name, "F", 1, 35))
    return std::string(name);
  for (auto k : kNamedKeys)
    if (k == name) return std::string(name);
  for (const auto& a : kAliases)
    if (a.name == name) return std::string(a.stands_for);
  return std::nullopt;
}

// Folds A to Z only and ignores the locale; bytes of UTF-8 sequences pass through unchanged.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

// Modifiers may stand before or after the key, in any letter case, and repeats change nothing.
// "Ctrl+Shift+G" sets kControl and kShift and gives the code "KeyG".
Result<Shortcut> normalize_hotkey(std::string_view text) {
  Shortcut combo;
  bool have_key = false;
  std::size_t pos = 0;
  // After a trailing plus, pos equals the size, which substr still accepts and answers with an
  // empty piece. The last piece moves pos one past the size and ends the loop.
  while (pos <= text.size()) {
    std::size_t plus = text.find('+', pos);
    if (plus == std::string_view::npos) plus = text.size();
    std::string_view piece = trim_white_space(text.substr(pos, plus - pos));
    pos = plus + 1;
    // Empty pieces are ignored, so "Ctrl++G" reads as "Ctrl+G"; a text of plus signs alone ends
    // without a key and fails after the loop.
    if (piece.empty()) continue;

    const std::string lower = ascii_lower(piece);
    if (lower == "alt") {
      combo.modifiers |= kAlt;
      continue;
    }
    if (lower == "ctrl" || lower == "control") {
      combo.modifiers |= kControl;
      continue;
    }
    if (lower == "shift") {
      combo.modifiers |= kShift;
      continue;
    }
    // Reached only by pieces that are not modifiers, so "F6+Ctrl" is accepted while "A+B" fails at
    // its second key.
    if (have_key) return fail(errors::invalid_key);
    // "g" and "G" both become "KeyG", and "5" becomes "Digit5". A non-ASCII character takes
    // several bytes in UTF-8, so it goes to key_by_name and is not found there.
    if (piece.size() == 1) {
      const char c = piece[0];
      if (c >= 'a' && c <= 'z')
        combo.code = std::string("Key") + static_cast<char>(c - 'a' + 'A');
      else if (c >= 'A' && c <= 'Z')
        combo.code = std::string("Key") + c;
      else if (c >= '0' && c <= '9')
        combo.code = std::string("Digit") + c;
      else
        return fail(errors::invalid_key);
    } else {
      auto key = key_by_name(piece);
      if (!key) return fail(errors::invalid_key);
      combo.code = std::move(*key);
    }
    have_key = true;
  }
  if (!have_key) return fail(errors::invalid_key);
  // F1 to F12 may stand alone; other keys need at least one modifier, so "G" and "F13" are refused
  // but "Shift+G" passes.
  if (has_number(combo.code, "F", 1, 12)) return combo;
  if (combo.modifiers == 0) return fail(errors::needs_modifier);
  return combo;
}

std::vector<std::pair<Action, Shortcut>> collect_hotkeys(App& app) {
  return app.state().hotkeys.with([](const HotkeyMap& map) {
    std::vector<std::pair<Action, Shortcut>> list;
    for (const auto& [action, text] : map)
      if (auto combo = normalize_hotkey(text)) list.emplace_back(action, std::move(*combo));
    // Added after the stored bindings and already in canonical form, so it needs no normalising
    // and is present even when the map is empty.
    list.emplace_back(Action::hideout, Shortcut{0, "F5"});
    return list;
  });
}

void set_hotkeys_active(App& app, bool active) {
  Platform& platform = app.platform();
  // Clearing first, whatever the new value, means a binding changed since the last call leaves no
  // old combination registered.
  platform.unregister_all_shortcuts();
  app.state().hotkeys_active.set(active);
  if (!active) return;
  for (const auto& [action, combo] : collect_hotkeys(app)) {
    // A combination another program holds stays unregistered; the rest still work.
    (void)platform.register_shortcut(combo);
  }
}

}  // namespace morvi
