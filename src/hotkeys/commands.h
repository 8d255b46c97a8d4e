#pragma once

namespace morvi {

class Router;

// get_hotkeys, set_hotkey, reset_hotkeys.
void register_hotkeys_commands(Router& router);

}  // namespace morvi
