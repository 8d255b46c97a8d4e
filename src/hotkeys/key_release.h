#pragma once
// Keys the program sends for a hotkey wait for that hotkey's own key to come
// up: while it is down the program holds the keyboard and the game would not
// see them. The wait runs on one worker thread, in the order of the presses,
// so the main thread never waits on a key.
#include <functional>

#include "platform/platform.h"

namespace morvi {

class App;

// Runs `work` on the hotkey worker once the pressed shortcut's key is up
// (or after a bounded wait, when the hold is ended instead).
void after_keys_released(App& app, const Shortcut& pressed, std::function<void()> work);

// Waits until everything handed to the worker so far has run.
void wait_for_hotkey_work();

}  // namespace morvi
