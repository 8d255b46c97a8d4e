#pragma once
// The command that finds Client.txt, records it in the game state and starts
// the log tail thread once.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/jobs.h"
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

// The log tail's thread: one per program, made and stopped by the
// application.
class LogFollower : public OwnsThreads {
 public:
  void start(App& app, const std::filesystem::path& path);
  // Wakes the tail from its wait on the folder and joins it.
  void stop(Deadline deadline) override { thread_.stop(deadline); }
  std::size_t running() const { return thread_.running(); }

 private:
  Jobs thread_;
};

// The real search (from $HOME and $WINEPREFIX) and the app's LogFollower.
WatchHooks default_watch_hooks();

CommandResult start_watch(App& app, const std::optional<std::string>& custom, const WatchHooks& hooks);

void register_log_commands(Router& router);

}  // namespace morvi
