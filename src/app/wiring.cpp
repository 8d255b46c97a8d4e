/*
 * Connects hotkey presses and the game's focus changes to the functions that do the work, and
 * makes the states of the features that own threads. The hotkey table maps an action to a handler
 * that gets the App and the pressed shortcut; handlers that send keys to the game first wait for
 * the pressed ones to come up. Of the two focus subscribers, one queues its work on the main
 * thread and the other acts on the caller's.
 */
#include "app/wiring.h"

#include "core/app.h"
#include "core/app_state.h"
#include "core/events.h"
#include "evaluate/evaluate.h"
#include "focus/focus_loop.h"
#include "hotkeys/key_release.h"
#include "hotkeys/shortcut.h"
#include "log/start_watch.h"
#include "overlay/commands.h"
#include "replay/clip.h"
#include "replay/recorder.h"
#include "screenshot/screenshot.h"
#include "toast/toast.h"
#include "trade/chat.h"

namespace morvi {

HotkeyActions hotkey_actions() {
  HotkeyActions actions;
  actions.on(Action::toggle_overlay, [](App& app, const Shortcut&) {
    // The flip happens under the field's lock, and the poke comes after it, so the focus loop
    // wakes to the new value.
    app.state().overlay_hidden.with([](bool& hidden) { hidden = !hidden; });
    app.state().focus_inputs.poke();
  });
  actions.on(Action::toggle_lock,
             [](App& app, const Shortcut&) { set_overlay_locked(app, !app.state().locked.get()); });
  actions.on(Action::evaluate, [](App& app, const Shortcut& pressed) {
    // Alt held with the hotkey gives the game's advanced copy (Ctrl+Alt+C).
    const bool advanced = (pressed.modifiers & kAlt) != 0;
    // `advanced` is worked out at the press and copied, because Alt is already up again when the
    // callback runs.
    after_keys_released(app, pressed, [&app, advanced] { copy_hovered_item(app, advanced); });
  });
  actions.on(Action::market, [](App& app, const Shortcut&) {
    app.show_main_window();
    app.emit(events::open_page, "market");
  });
  actions.on(Action::screenshot, [](App& app, const Shortcut&) { take_screenshot_action(app); });
  actions.on(Action::clip, [](App& app, const Shortcut&) { save_clip_action(app); });
  actions.on(Action::hideout, [](App& app, const Shortcut& pressed) {
    // Registered only while the game is in front, so no focus test here.
    after_keys_released(app, pressed, [&app] { (void)send_keys_line(app, "/hideout"); });
  });
  return actions;
}

void register_hotkeys_with_focus(App& app, const FocusChange& change) {
  // `change` is only borrowed for this call, so the flag is copied into the closure, which runs
  // later from the queue.
  app.post([&app, active = change.focused] { set_hotkeys_active(app, active); });
}

void run_recorder_with_focus(App& app, const FocusChange& change) {
  sync_recorder(app, change.focused, change.game_hwnd);
}

FocusSubscribers focus_subscribers() { return {register_hotkeys_with_focus, run_recorder_with_focus}; }

void put_threaded_features(FeatureStates& features) {
  features.put(std::make_shared<Toasts>());
  features.put(std::make_shared<HotkeyWork>());
  features.put(std::make_shared<PriceCheck>());
  features.put(std::make_shared<Screenshots>());
  features.put(std::make_shared<OverlayRefresh>());
  features.put(std::make_shared<LogFollower>());
  features.put(std::make_shared<Replay>());
  // Stays last: a state put after it would be stopped before the loop that may still drive it.
  features.put(std::make_shared<FocusLoopThread>());
}

}  // namespace morvi
