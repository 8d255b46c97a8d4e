#pragma once
// The one entry through which pages call the native side by name. Given the
// program's table of commands, it binds their arguments, checks which window
// may call which, runs the network commands and the reads of the player's
// folders on worker pools and the rest on the calling (main) thread, and
// answers each request exactly once.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/jobs.h"
#include "core/result.h"

namespace morvi {

class App;
class WorkerPool;

// `number`: any JSON number (a handler reads it as a double). `checked`: the
// argument's own check function decides (see ArgSpec::check).
enum class ArgType { boolean, string, number, any, string_array, checked };

// A check of one argument value: empty when it fits, else the reader's
// complaint (without the "invalid args" prefix).
using ArgCheck = std::string (*)(const Json&);

// Whether a page may leave the argument out (or send null for it).
enum class Presence { required, optional };

struct ArgSpec {
  const char* key;
  ArgType type;
  Presence presence = Presence::required;
  ArgCheck check = nullptr;  // replaces the type check when set
};

// `task`: the network commands' pool, whose requests may sleep for a rate
// limit. `files`: a pool of its own for reading the player's folders, which
// the main thread never waits on and a sleeping request never holds up.
enum class RunsOn { main, task, files };

// The arguments of the commands that act on the calling window are a size
// or a flag: anything larger is refused before it is read.
inline constexpr std::size_t kSmallArgsChars = 4 * 1024;

struct CommandSpec {
  const char* name;
  std::vector<ArgSpec> args;
  RunsOn runs_on = RunsOn::main;
  std::vector<const char*> callers;  // window labels whose pages call it
  std::size_t max_args_chars = 0;    // 0: as large as the bridge takes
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

// What a handler may know of its call besides the arguments.
struct Caller {
  std::string window;  // label of the calling window
};

// Answers a command later, exactly once, from any thread.
using Reply = std::function<void(const CommandResult&)>;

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
  // The table's commands that no handler answers (yet), in table order.
  std::vector<std::string> unanswered() const;

  // Attaches a handler that takes the command's arguments typed, in the
  // order the table declares them, after `App&` and, where it needs them,
  // `const Caller&` and then a `Reply` (which makes it answer by itself,
  // perhaps later). A declared argument reaches it as bool, std::string,
  // double, std::vector<std::string> or Json (`any`), in a std::optional when
  // optional; a `checked` one as whatever its check vouched for. It answers
  // a CommandResult, a value that converts to one, or nothing (null). A
  // handler that does not match its row is a programming error, found when
  // it is attached.
  template <typename F>
  void handle(std::string_view name, F fn);

  // The table's row of a command, or null.
  const CommandSpec* spec(std::string_view name) const { return find_command(table_, name); }

  // Answers the request (now, or later from a worker for the six network
  // commands).
  void dispatch(Request req);

  // At quit: the workers take no more commands and finish those they have,
  // by the deadline.
  void stop_workers(Deadline deadline);

 private:
  // Binds nothing: gets the bound arguments and answers through the request.
  using Runner = std::function<void(App&, const Request&, const Json& bound)>;
  void attach(std::string_view name, Runner run);

  App& app_;
  const std::vector<CommandSpec>& table_;
  std::unordered_map<std::string, Runner> handlers_;
  std::unique_ptr<WorkerPool> pool_;
  std::unique_ptr<WorkerPool> file_pool_;
};

std::string not_found_text(std::string_view name);

// --- typed handlers ----------------------------------------------------------

namespace router_detail {

template <typename T>
struct Optional : std::false_type {
  using type = T;
};
template <typename T>
struct Optional<std::optional<T>> : std::true_type {
  using type = T;
};

template <typename T>
struct Signature;
template <typename C, typename R, typename... Ps>
struct Signature<R (C::*)(Ps...) const> {
  using result = R;
  using params = std::tuple<Ps...>;
};
template <typename C, typename R, typename... Ps>
struct Signature<R (C::*)(Ps...)> : Signature<R (C::*)(Ps...) const> {};

template <typename Params, std::size_t I>
constexpr bool param_is(auto tag) {
  if constexpr (I >= std::tuple_size_v<Params>)
    return false;
  else
    return std::is_same_v<std::remove_cvref_t<std::tuple_element_t<I, Params>>, typename decltype(tag)::type>;
}

// Whether a handler's parameter can take the declared argument.
template <typename P>
bool fits(const ArgSpec& a) {
  using D = std::remove_cvref_t<P>;
  using V = typename Optional<D>::type;
  if (Optional<D>::value != (a.presence == Presence::optional)) return false;
  switch (a.type) {
    case ArgType::boolean:
      return std::is_same_v<V, bool>;
    case ArgType::string:
      return std::is_same_v<V, std::string>;
    case ArgType::number:
      return std::is_same_v<V, double>;
    case ArgType::any:
      return std::is_same_v<V, Json>;
    case ArgType::string_array:
      return std::is_same_v<V, std::vector<std::string>>;
    case ArgType::checked:
      return true;
  }
  return false;
}

// One bound argument as the handler's parameter; strings and JSON values by
// reference into the bound arguments.
template <typename P>
decltype(auto) take(const Json& bound, const ArgSpec& a) {
  using D = std::remove_cvref_t<P>;
  if constexpr (Optional<D>::value) {
    auto it = bound.find(a.key);
    return it == bound.end() ? D() : D(it->template get<typename Optional<D>::type>());
  } else if constexpr (std::is_same_v<D, Json>) {
    return static_cast<const Json&>(bound.at(a.key));
  } else if constexpr (std::is_same_v<D, std::string>) {
    return static_cast<const std::string&>(bound.at(a.key).get_ref<const std::string&>());
  } else {
    return bound.at(a.key).get<D>();
  }
}

}  // namespace router_detail

template <typename F>
void Router::handle(std::string_view name, F fn) {
  using namespace router_detail;
  using Sig = Signature<decltype(&F::operator())>;
  using Params = typename Sig::params;
  using R = typename Sig::result;
  static_assert(std::tuple_size_v<Params> >= 1 && std::is_same_v<std::tuple_element_t<0, Params>, App&>,
                "a handler takes App& first");
  constexpr bool wants_caller = param_is<Params, 1>(std::type_identity<Caller>{});
  constexpr std::size_t reply_at = wants_caller ? 2 : 1;
  constexpr bool wants_reply = param_is<Params, reply_at>(std::type_identity<Reply>{});
  constexpr std::size_t lead = reply_at + (wants_reply ? 1 : 0);
  constexpr std::size_t count = std::tuple_size_v<Params> - lead;
  static_assert(!wants_reply || std::is_void_v<R>, "a handler that replies by itself returns nothing");

  const CommandSpec* row = spec(name);
  if (!row) throw std::logic_error("no such command: " + std::string(name));
  const bool matches = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return row->args.size() == count && (fits<std::tuple_element_t<lead + I, Params>>(row->args[I]) && ...);
  }
  (std::make_index_sequence<count>{});
  if (!matches)
    throw std::logic_error("the handler of " + std::string(name) + " does not take its arguments as declared");

  attach(name, [row, fn = std::move(fn)](App& app, const Request& r, const Json& bound) mutable {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      auto call = [&](auto&&... lead_args) -> decltype(auto) {
        return fn(app, lead_args..., take<std::tuple_element_t<lead + I, Params>>(bound, row->args[I])...);
      };
      Caller caller{r.window};
      auto with_context = [&](auto&&... reply) -> decltype(auto) {
        if constexpr (wants_caller)
          return call(caller, reply...);
        else
          return call(reply...);
      };
      if constexpr (wants_reply) {
        with_context(Reply(r.respond));
      } else if constexpr (std::is_void_v<R>) {
        with_context();
        r.respond(OrderedJson(nullptr));
      } else {
        r.respond(CommandResult(with_context()));
      }
    }
    (std::make_index_sequence<count>{});
  });
}

}  // namespace morvi
