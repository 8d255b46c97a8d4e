#pragma once
// What a pressed global shortcut does.
#include "platform/platform.h"

namespace morvi {

class App;

// Finds the action bound to the pressed combination and carries it out; a
// combination bound to nothing (bindings changed since it was registered)
// does nothing. Main thread.
void run_hotkey_action(App& app, const Shortcut& pressed);


}  // namespace morvi
