#pragma once
// What a pressed global shortcut does.
#include <array>
#include <functional>

#include "core/action.h"
#include "platform/platform.h"

namespace morvi {

class App;

// What one action does. `pressed` is the combination as it came (the
// evaluate action reads Alt from it). Main thread.
using HotkeyHandler = std::function<void(App& app, const Shortcut& pressed)>;

// The action table the dispatcher runs: at most one handler an action. The
// features' work is registered by src/app, so this folder names none of them.
class HotkeyActions {
 public:
  HotkeyActions& on(Action action, HotkeyHandler handler) {
    handlers_[static_cast<std::size_t>(action)] = std::move(handler);
    return *this;
  }
  const HotkeyHandler& find(Action action) const { return handlers_[static_cast<std::size_t>(action)]; }

 private:
  std::array<HotkeyHandler, kAllActions.size()> handlers_;
};

// Finds the action bound to the pressed combination and runs its handler; a
// combination bound to nothing (bindings changed since it was registered),
// or an action without a handler, does nothing. Main thread.
void run_hotkey_action(App& app, const HotkeyActions& actions, const Shortcut& pressed);

}  // namespace morvi
