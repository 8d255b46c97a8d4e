/*
 * Connects page commands to the overlay window and the shared state; a refresh runs as a delayed
 * job so that its caller does not wait.
 */
#include "overlay/commands.h"

#include <chrono>

#include "core/app.h"
#include "core/app_state.h"
#include "core/events.h"
#include "core/game_state.h"
#include "core/router.h"
#include "core/window_labels.h"

namespace morvi {

void set_overlay_locked(App& app, bool locked) {
  // Stored before the event goes out, so a listener that reads the state back finds the new value.
  app.state().locked.set(locked);
  app.set_ignore_cursor(kOverlayWindow, locked);
  app.emit(events::locked, OrderedJson(locked));
}

void refresh_overlay(App& app) { app.feature_state<OverlayRefresh>().refresh(app); }

void OverlayRefresh::refresh(App& app) {
  threads_.start([&app](std::stop_token stop) {
    // A stop request during the wait ends the job before it touches a window.
    if (!sleep_unless_stopped(stop, std::chrono::milliseconds(80))) return;
    // The overlay may have no native window by now; then there is nothing to re-show.
    if (app.native_window(kOverlayWindow) == 0) return;
    app.hide_window(kOverlayWindow);
    app.show_window(kOverlayWindow, App::Activation::none);
  });
}

void register_overlay_commands(Router& router) {
  router.handle("get_game_running",
                [](App& app) -> CommandResult { return OrderedJson(app.state().game_running.get()); });
  router.handle("get_state", [](App& app) -> CommandResult {
    // One copy under one hold of the lock: the seven values belong together.
    return respond_game_state(app.state().game.get());
  });
  router.handle("set_locked", [](App& app, bool locked) { set_overlay_locked(app, locked); });
  router.handle("refresh_overlay", [](App& app) { refresh_overlay(app); });
}

}  // namespace morvi
