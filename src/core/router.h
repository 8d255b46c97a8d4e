#pragma once
// The one entry through which pages call the native side by name. Given the
// program's table of commands, it binds their arguments, checks which window
// may call which, runs the network commands and the reads of the player's
// folders on worker pools and the rest on the calling (main) thread, and
// answers each request exactly once.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.h"

namespace morvi {

class App;
class WorkerPool;

// `checked`: the argument's own check function decides (see ArgSpec::check).
enum class ArgType { boolean, string, any, string_array, checked };

// A check of one argument value: empty when it fits, else the reader's
// complaint (without the "invalid args" prefix).
using ArgCheck = std::string (*)(const Json&);

struct ArgSpec {
  const char* key;
  ArgType type;
  bool optional = false;
  ArgCheck check = nullptr;  // replaces the type check when set
};

// `task`: the network commands' pool, whose requests may sleep for a rate
// limit. `files`: a pool of its own for reading the player's folders, which
// the main thread never waits on and a sleeping request never holds up.
enum class RunsOn { main, task, files };

struct CommandSpec {
  const char* name;
  std::vector<ArgSpec> args;
  RunsOn runs_on = RunsOn::main;
  std::vector<const char*> callers;  // window labels whose pages call it
};

const CommandSpec* find_command(const std::vector<CommandSpec>& table, std::string_view name);

// How the JSON reader words a value of the wrong type:
// "invalid type: <what it is>, expected <expected>".
std::string type_mismatch(const Json& v, const char* expected);

// Checks `args` against the command's arguments; the error is the text the
// page receives. Optional arguments that are absent or null come out absent.
Result<Json> bind_arguments(const CommandSpec& spec, const Json& args);

// A handler gets the bound arguments (every required key present and of
// its type) and answers the result or an error text.
using Handler = std::function<CommandResult(App&, const Json& args)>;

struct Request {
  std::string name;
  Json args = Json::object();
  std::string window;  // label of the calling window
  // Called exactly once, on whichever thread finished the command.
  std::function<void(const CommandResult&)> respond;
};

class Router {
 public:
  // `table` must outlive the router.
  Router(App& app, const std::vector<CommandSpec>& table, std::size_t workers = 8);
  ~Router();
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  // Attaches the handler of one of the table's commands. A command without
  // a handler is answered as an unknown name is.
  void set_handler(std::string_view name, Handler h);
  bool has_handler(std::string_view name) const;

  // Answers the request (now, or later from a worker for the six network
  // commands).
  void dispatch(Request req);

 private:
  App& app_;
  const std::vector<CommandSpec>& table_;
  std::unordered_map<std::string, Handler> handlers_;
  std::unique_ptr<WorkerPool> pool_;
  std::unique_ptr<WorkerPool> file_pool_;
};

std::string not_found_text(std::string_view name);

}  // namespace morvi
