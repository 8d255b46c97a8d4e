#include "hotkeys/dispatcher.h"

#include "hotkeys/shortcut.h"

namespace morvi {

void run_hotkey_action(App& app, const HotkeyActions& actions, const Shortcut& pressed) {
  for (const auto& [action, bound] : collect_hotkeys(app)) {
    if (bound != pressed) continue;
    if (const HotkeyHandler& handler = actions.find(action)) handler(app, pressed);
    return;
  }
}

}  // namespace morvi
