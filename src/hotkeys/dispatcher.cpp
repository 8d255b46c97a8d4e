#include "hotkeys/dispatcher.h"

#include <optional>

#include "evaluate/evaluate.h"
#include "hotkeys/key_release.h"
#include "hotkeys/shortcut.h"
#include "replay/clip.h"
#include "core/app.h"
#include "overlay/commands.h"
#include "screenshot/screenshot.h"
#include "core/app_state.h"
#include "trade/chat.h"

namespace morvi {


void run_hotkey_action(App& app, const Shortcut& pressed) {
  const KeyCombo combo = KeyCombo::from(pressed);
  std::optional<Action> action;
  for (const auto& [a, c] : collect_hotkeys(app)) {
    if (c == combo) {
      action = a;
      break;
    }
  }
  if (!action) return;

  switch (*action) {
    case Action::toggle_overlay:
      app.state().overlay_hidden.with([](bool& hidden) { hidden = !hidden; });
      app.state().focus_inputs.poke();
      break;
    case Action::toggle_lock: {
      const bool locked = app.state().locked.get();
      set_overlay_locked(app, !locked);
      break;
    }
    case Action::evaluate: {
      // Alt held with the hotkey gives the game's advanced copy (Ctrl+Alt+C).
      const bool advanced = (pressed.modifiers & kAlt) != 0;
      after_keys_released(app, pressed, [&app, advanced] { copy_hovered_item(app, advanced); });
      break;
    }
    case Action::market:
      app.show_main_window();
      app.emit("open-page", "market");
      break;
    case Action::screenshot:
      take_screenshot_action(app);
      break;
    case Action::clip:
      save_clip_action(app);
      break;
    case Action::hideout:
      // Registered only while the game is in front, so no focus test here.
      after_keys_released(app, pressed, [&app] { (void)send_keys_line(app, "/hideout"); });
      break;
  }
}

}  // namespace morvi
