/*
 * Carries out the application's own page commands through the App interface and attaches them to
 * the router by name. The handlers read their arguments without checks of their own, relying on
 * the router to have tested presence and type first. Commands with nothing to report answer JSON
 * null.
 */
#include "lib/app_commands.h"

#include <chrono>
#include <thread>

#include "lib/app.h"
#include "lib/app_state.h"
#include "lib/document_store.h"
#include "lib/router.h"

namespace morvi {

// The value is stored before the event goes out, so whoever reads the state on receiving "locked"
// finds the new one.
void set_overlay_locked(App& app, bool locked) {
  app.state().locked.set(locked);
  app.set_ignore_cursor("overlay", locked);
  app.emit("locked", OrderedJson(locked));
}

CommandResult respond_game_state(const Result<GameState>& outcome) {
  if (!outcome) return fail(outcome.error());
  return serialize_game_state(*outcome);
}

void refresh_overlay(App& app) {
  // The thread is detached and keeps only a reference, so `app` has to outlive the wait.
  std::thread([&app] {
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    // Tested after the wait, so a window created during those 80 ms is still refreshed.
    if (app.native_window("overlay") == 0) return;
    app.hide_window("overlay");
    app.show_window("overlay", false);
  }).detach();
}

void register_app_commands(Router& router) {
  router.set_handler("get_game_running",
                     [](App& app, const Json&) -> CommandResult { return OrderedJson(app.state().game_running.get()); });
  router.set_handler("get_state", [](App& app, const Json&) -> CommandResult {
    // One copy under one hold of the lock: the seven values belong together.
    return respond_game_state(app.state().game.get());
  });
  router.set_handler("set_locked", [](App& app, const Json& args) -> CommandResult {
    set_overlay_locked(app, args.at("locked").get<bool>());
    return OrderedJson(nullptr);
  });
  router.set_handler("refresh_overlay", [](App& app, const Json&) -> CommandResult {
    refresh_overlay(app);
    return OrderedJson(nullptr);
  });
  router.set_handler("store_read", [](App& app, const Json& args) -> CommandResult {
    // get_ref lends the string held in `args` without copying it.
    return store_read(app, args.at("name").get_ref<const std::string&>());
  });
  router.set_handler("store_write", [](App& app, const Json& args) -> CommandResult {
    return store_write(app, args.at("name").get_ref<const std::string&>(),
                       args.at("data").get_ref<const std::string&>());
  });
}

}  // namespace morvi
