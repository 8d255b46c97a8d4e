#pragma once
// src/hotkeys: global hotkeys. Bindings and hotkeys.json, key-name
// normalising, registration, the dispatcher and the hotkey panel's commands.
//
// The player's hotkey bindings: defaults, hotkeys.json, and the commands of
// the hotkey panel.
#include <filesystem>
#include <string>

#include "core/action.h"
#include "core/app_state.h"
#include "core/result.h"

namespace morvi {

class App;

// The six changeable actions with their built-in texts.
HotkeyMap default_hotkeys();

// <data folder>/hotkeys.json, or "unknown path" when there is no data folder.
Result<std::filesystem::path> hotkeys_path(App& app);

// The defaults, overlaid with each entry of hotkeys.json that names a
// default action and normalises; a file that is not such an object as a
// whole is ignored.
HotkeyMap load_hotkey_bindings(App& app);

// Writes the whole map, replacing the file only once the new text is safely
// on disk.
Result<void> save_hotkeys(App& app, const HotkeyMap& map);

// [{action, keys, default, fixed}], the six live bindings then hideout.
OrderedJson hotkey_bindings(App& app);

// Re-registers the shortcuts when they are registered at the moment.
void reregister_hotkeys(App& app);

CommandResult get_hotkeys(App& app);
CommandResult set_hotkey(App& app, Action action, const std::string& keys);
CommandResult reset_hotkeys(App& app);

}  // namespace morvi
