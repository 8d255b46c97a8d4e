#include "log/start_watch.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "core/app.h"
#include "core/events.h"
#include "core/game_state.h"
#include "core/app_state.h"
#include "core/router.h"
#include "core/json_text.h"
#include "core/unicode.h"
#include "log/discovery.h"
#include "log/log_tail.h"
#include "log/text.h"

namespace morvi {

WatchHooks default_watch_hooks() {
  return {
      [] { return find_client_log(game_search_env_of_process()); },
      [](App& app, const std::filesystem::path& path) { app.feature_state<LogFollower>().start(app, path); },
  };
}

void LogFollower::start(App& app, const std::filesystem::path& path) {
  try {
    thread_.start([&app, path](std::stop_token stop) { tail_client_log(app, path, stop); });
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "log tail thread: %s\n", e.what());
    std::abort();
  }
}

CommandResult start_watch(App& app, const std::optional<std::string>& custom, const WatchHooks& hooks) {
  std::filesystem::path path;
  std::string text(trim_white_space(custom.value_or("")));
  if (!text.empty()) {
    path = text;
  } else {
    auto found = hooks.find_log();
    if (!found) return fail("Client.txt bulunamadı / not found");
    path = std::move(*found);
    text = path.string();
  }
  std::error_code ec;
  // A found path may hold bytes that are not UTF-8: the pages get it with
  // them replaced, the tail follows the real path.
  text = decode_utf8_lossy(text);
  if (!std::filesystem::is_regular_file(path, ec)) return fail("Dosya yok / file missing: " + quote_prefix(text, 512));

  AppState& st = app.state();
  // The one place that holds two locks: `watching`, then `game`.
  const GameState copy = st.watching.with([&](bool& watching) {
    GameState g = st.game.with([&](GameState& game) {
      game.log_path = text;
      return clone_game_state(game);
    });
    if (!watching) {
      // A window that asked for the state before the log was found learns
      // the path here; a log without state lines would tell it nothing.
      // Sent before the tail starts, so it never follows a newer state.
      app.emit(events::game_state, serialize_game_state(g));
      hooks.start_tail(app, path);
      watching = true;
    }
    return g;
  });
  return respond_game_state(copy);
}

void register_log_commands(Router& router) {
  router.handle("start_watch",
                [hooks = default_watch_hooks()](App& app, std::optional<std::string> custom) -> CommandResult {
                  return start_watch(app, custom, hooks);
                });
}

}  // namespace morvi
