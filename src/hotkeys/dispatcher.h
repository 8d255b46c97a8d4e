#pragma once
// What a pressed global shortcut does.
#include "platform/platform.h"

namespace morvi {

class App;

// Finds the action bound to the pressed combination and carries it out; a
// combination bound to nothing (bindings changed since it was registered)
// does nothing. Main thread.
void run_hotkey_action(App& app, const Shortcut& pressed);

// Hooks for the capture actions, filled by the screenshot and replay
// features.
void take_screenshot_action(App& app);
void save_clip_action(App& app);

}  // namespace morvi
