#pragma once
// Key names, keyboard maps and synthesised typing.
#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/unicode.h"

namespace morvi::x11 {

// The keysym of a key named by its W3C `code` ("KeyE", "F6", "Numpad1"),
// 0 for names with no X equivalent or unknown names.
KeySym keysym_for_code(std::string_view code);
// The keycode that produces the named key in the current map, 0 for none.
// Letters and digits fall back to their physical position, so that a layout
// without Latin letters still has them.
KeyCode keycode_for_code(Display* d, std::string_view code);

// The keycode that XTest sends to give the named key: the same key as
// keycode_for_code, looked up on the map that the server reads synthesised
// keys with (under XWayland not the player's layout).
KeyCode sent_keycode_for_code(Display* d, std::string_view code);

// The keysym that stands for a character: Latin-1 keysyms for Latin-1,
// the Unicode keysym range for everything else.
KeySym keysym_for_char(char32_t c);

// Types the text with XTest into the focused window: every character as it
// stands, whatever the layout. Characters the map lacks are lent spare
// keycodes, which keep them after the line (a client that reads the map late
// still finds them) and are lent again in turn when all are taken. With
// Enter::around, Enter comes before and after the text (a chat line). With `still_in_front`, every few keys (and each
// Enter) go out only while it answers true, looked at under a server grab;
// the first false stops the line with "game_not_focused".
enum class Enter { around, none };
Result<void> type_text(Display* d, std::u32string_view text, Enter enter,
                       const std::function<bool()>& still_in_front = {});

// Clears the spare keycodes that typing lent to characters, where they still
// hold them.
void return_lent_keys(Display* d);

// Presses and releases a key with the given modifier keysyms held; those the
// player already holds stay as they are, other held modifiers are let go.
Result<void> press_chord(Display* d, std::initializer_list<KeySym> modifiers, KeyCode key);

// Waits until the key is up; false when it is still down after `limit`.
bool wait_key_up(Display* d, KeyCode kc, std::chrono::milliseconds limit);

}  // namespace morvi::x11
