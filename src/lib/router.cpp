/*
 * Checks a page's command call against a fixed table before its handler runs: the name must be
 * known and have a handler, the calling window must be listed, and the arguments must be present
 * and of the declared type. Handlers are attached by name first; dispatch then looks them up and
 * runs them either at once or on the worker pool. Refusals go back through the same respond
 * callback as results. The handler map is used without a lock, so registration has to be finished
 * before the first dispatch.
 */
#include "lib/router.h"

#include <stdexcept>

#include "hotkeys/action.h"
#include "lib/worker_pool.h"

namespace morvi {

namespace {

constexpr const char* M = "main";
constexpr const char* O = "overlay";
constexpr const char* P = "price";
constexpr const char* T = "trade";

// Each row holds the name, the arguments, where the handler runs and the windows that may call it.
// A third value of true makes an argument optional. An empty window list means that dispatch
// refuses the command from every window.
std::vector<CommandSpec> make_table() {
  using A = ArgType;
  const RunsOn main = RunsOn::main, task = RunsOn::task;
  return {
      {"get_game_running", {}, main, {M}},
      {"get_state", {}, main, {O}},
      {"set_locked", {{"locked", A::boolean}}, main, {O}},
      {"refresh_overlay", {}, main, {}},
      {"store_read", {{"name", A::string}}, main, {M}},
      {"store_write", {{"name", A::string}, {"data", A::string}}, main, {M}},
      {"start_watch", {{"custom", A::string, true}}, main, {M}},
      {"send_chat", {{"text", A::string}}, main, {T}},
      {"set_trade_visible", {{"visible", A::boolean}}, main, {T}},
      {"set_guide_off", {{"off", A::boolean}}, main, {O}},
      {"get_hotkeys", {}, main, {M}},
      {"set_hotkey", {{"action", A::action}, {"keys", A::string}}, main, {M}},
      {"reset_hotkeys", {}, main, {M}},
      {"filter_list", {}, main, {M}},
      {"filter_custom", {{"name", A::string}}, main, {M}},
      {"filter_open_dir", {}, main, {M}},
      {"filter_release", {}, task, {M}},
      {"filter_install",
       {{"tag", A::string},
        {"level", A::string},
        {"style", A::string, true},
        {"name", A::string},
        {"custom", A::string},
        {"overwrite", A::boolean}},
       task,
       {M}},
      {"set_price_visible", {{"visible", A::boolean}}, main, {P}},
      {"trade_data", {{"kind", A::string}}, task, {M, P}},
      {"trade_search", {{"league", A::string}, {"query", A::any}}, task, {M, P}},
      {"trade_fetch", {{"ids", A::string_array}, {"queryId", A::string}}, task, {M, P}},
      {"currency_rates", {{"league", A::string}}, task, {M}},
      {"list_screenshots", {}, main, {M}},
      {"screenshot_thumb", {{"name", A::string}}, main, {M}},
      {"screenshot_full", {{"name", A::string}}, main, {M}},
      {"delete_screenshot", {{"name", A::string}}, main, {M}},
      {"open_screenshot", {{"name", A::string, true}}, main, {M}},
      {"copy_screenshot", {{"name", A::string}}, main, {M}},
      {"get_replay_settings", {}, main, {M}},
      {"set_replay_settings", {{"settings", A::replay_settings}}, main, {M}},
      {"replay_recording", {}, main, {M}},
      {"list_clips", {}, main, {M}},
      {"delete_clip", {{"name", A::string}}, main, {M}},
      {"open_clip", {{"name", A::string, true}}, main, {M}},
  };
}

// How the JSON reader describes a value that has the wrong type.
std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string: return "string " + v.dump();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

// The number 5 where a string belongs gives: invalid type: integer `5`, expected a string.
std::string mismatch(const Json& v, const char* expected) { return "invalid type: " + describe(v) + ", expected " + expected; }

// The type check of one argument; empty when it fits.
std::string check_type(ArgType type, const Json& v) {
  switch (type) {
    case ArgType::any: return {};
    case ArgType::boolean: return v.is_boolean() ? std::string{} : mismatch(v, "a boolean");
    case ArgType::string: return v.is_string() ? std::string{} : mismatch(v, "a string");
    case ArgType::string_array:
      if (!v.is_array()) return mismatch(v, "a sequence");
      // The message describes the first element that does not fit, not the array as a whole.
      for (const auto& e : v)
        if (!e.is_string()) return mismatch(e, "a string");
      return {};
    case ArgType::action:
      if (!v.is_string()) return mismatch(v, "a string");
      if (!parse_action(v.get<std::string>())) return unknown_action_message(v.get<std::string>());
      return {};
    case ArgType::replay_settings: {
      if (!v.is_object()) return mismatch(v, "struct ReplaySettings");
      struct Field {
        const char* key;
        const char* expected;
        bool (*ok)(const Json&);
      };
      // The lambdas capture nothing, so they convert to plain function pointers. The two u32 tests
      // ask for an unsigned integer before reading it: a parsed -1 or 30.0 is refused by its type,
      // 4294967296 by its size.
      static const Field fields[] = {
          {"enabled", "a boolean", [](const Json& j) { return j.is_boolean(); }},
          {"seconds", "u32", [](const Json& j) { return j.is_number_unsigned() && j.get<std::uint64_t>() <= 0xffffffffu; }},
          {"fps", "u32", [](const Json& j) { return j.is_number_unsigned() && j.get<std::uint64_t>() <= 0xffffffffu; }},
          {"quality", "a string", [](const Json& j) { return j.is_string(); }},
          {"audio", "a boolean", [](const Json& j) { return j.is_boolean(); }},
      };
      for (const auto& f : fields) {
        auto it = v.find(f.key);
        // Only keys that are present are tested. A missing key passes, as does a key outside this
        // list, so the handler cannot count on all the fields being there.
        if (it != v.end() && !f.ok(*it)) return mismatch(*it, f.expected);
      }
      return {};
    }
  }
  return {};
}

}  // namespace

const std::vector<CommandSpec>& command_table() {
  // Built on the first call, which the language makes safe across threads, and constant
  // afterwards, so the pointers find_command returns stay valid while the program runs.
  static const std::vector<CommandSpec> table = make_table();
  return table;
}

const CommandSpec* find_command(std::string_view name) {
  for (const auto& c : command_table())
    if (name == c.name) return &c;
  return nullptr;
}

std::string not_found_text(std::string_view name) { return "command " + std::string(name) + " not found"; }

Result<Json> bind_arguments(const CommandSpec& spec, const Json& args) {
  Json bound = Json::object();
  const Json empty = Json::object();
  // Anything but an object, null for instance, counts as having no arguments; that is enough for a
  // command without required keys.
  const Json& obj = args.is_object() ? args : empty;
  for (const auto& a : spec.args) {
    auto it = obj.find(a.key);
    // Null counts as left out for an optional argument only. For a required one it goes on to the
    // type check, which refuses it unless the type is `any`.
    if (it == obj.end() || (a.optional && it->is_null())) {
      if (a.optional) continue;
      return fail("command " + std::string(spec.name) + " missing required key " + a.key);
    }
    if (auto why = check_type(a.type, *it); !why.empty())
      return fail("invalid args `" + std::string(a.key) + "` for command `" + spec.name + "`: " + why);
    // Only declared keys are copied, so a handler never sees extra ones the page sent, and a
    // left-out optional key is absent rather than null.
    bound[a.key] = *it;
  }
  return bound;
}

Router::Router(App& app, std::size_t workers) : app_(app), pool_(std::make_unique<WorkerPool>(workers)) {}
// Deleting the pool needs the full WorkerPool type, which is included here.
Router::~Router() = default;

void Router::set_handler(std::string_view name, Handler h) {
  // A misspelt name shows up at registration instead of as a failed call later. Registering a
  // known name again replaces its handler.
  if (!find_command(name)) throw std::logic_error("no such command: " + std::string(name));
  handlers_[std::string(name)] = std::move(h);
}

bool Router::has_handler(std::string_view name) const { return handlers_.contains(std::string(name)); }

void Router::dispatch(Request req) {
  const CommandSpec* spec = find_command(req.name);
  auto handler = handlers_.find(req.name);
  // A table entry without a handler gets the same answer as an unknown name.
  if (!spec || handler == handlers_.end()) {
    req.respond(fail(not_found_text(req.name)));
    return;
  }
  // Each window may call only what its pages call.
  bool allowed = false;
  for (const char* w : spec->callers) allowed = allowed || req.window == w;
  if (!allowed) {
    req.respond(fail("command " + req.name + " is not allowed from window " + req.window));
    return;
  }
  // The table entry and the handler are held by pointer and reference, not copied, so the
  // handler's map entry has to stay in place until queued jobs are done.
  auto run = [this, spec, &h = handler->second](const Request& r) {
    auto bound = bind_arguments(*spec, r.args);
    if (!bound) return r.respond(std::unexpected(bound.error()));
    // An exception here is a programming error and ends the process.
    r.respond(h(app_, *bound));
  };
  // No thread switch happens here: the handler runs inside dispatch, which therefore has to be
  // called on the main thread for such commands.
  if (spec->runs_on == RunsOn::main) {
    run(req);
  } else {
    // The request moves into the job and `req` must not be used afterwards. Argument checks also
    // run on the worker, while the name and window checks above are already done.
    pool_->submit([run, r = std::move(req)] { run(r); });
  }
}

}  // namespace morvi
