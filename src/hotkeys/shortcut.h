#pragma once
// Accelerator texts ("Ctrl+Shift+G", "F6") turned into key combinations, and
// the global-shortcut registration that follows the game's focus.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/action.h"
#include "core/result.h"
#include "platform/platform.h"

namespace morvi {

class App;

// The combination of an accelerator text (the key's W3C code, aliases
// already replaced by the name they stand for), or "invalid_key" /
// "needs_modifier".
Result<Shortcut> normalize_hotkey(std::string_view text);

// The live bindings that normalise, in action order, then (hideout, F5).
std::vector<std::pair<Action, Shortcut>> collect_hotkeys(App& app);

// Drops every global shortcut and, when active, registers the collected ones;
// a combination the system refuses is left out. Main thread only: that keeps
// the calls of the focus loop and of the hotkey commands in one order.
void set_hotkeys_active(App& app, bool active);

}  // namespace morvi
