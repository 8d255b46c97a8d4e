#pragma once
// The command that finds Client.txt, records it in the game state and starts
// the log tail thread once.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/result.h"

namespace morvi {

class App;
class Router;

struct WatchHooks {
  // The search when no path is typed.
  std::function<std::optional<std::filesystem::path>()> find_log;
  // Starts following the file; called at most once per process.
  std::function<void(App&, const std::filesystem::path&)> start_tail;
};

// The real search (from $HOME and $WINEPREFIX) and the real tail thread.
WatchHooks default_watch_hooks();

CommandResult start_watch(App& app, const std::optional<std::string>& custom, const WatchHooks& hooks);

void register_log_commands(Router& router);

}  // namespace morvi
