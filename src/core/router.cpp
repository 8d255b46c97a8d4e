/*
 * Dispatch takes a request through three gates: the table row and handler for its name, the window
 * it came from, and the arguments it carries. A request that fails one is answered with an error
 * text, and one that passes reaches its handler with a freshly built object of bound arguments.
 * The first two gates run on the calling thread, while binding and the handler run wherever the
 * row's runs_on puts them. The handler map has no lock, so handlers are to be attached before
 * requests can arrive.
 */
#include "core/router.h"

#include <stdexcept>

#include "core/json_text.h"
#include "core/worker_pool.h"

namespace morvi {

namespace {

// How the JSON reader describes a value that has the wrong type.
std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string:
      return "string " + quote_prefix(dump_lossy(v));
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string mismatch(const Json& v, const char* expected) { return type_mismatch(v, expected); }

// The type check of one argument; empty when it fits.
std::string check_type(const ArgSpec& spec, const Json& v) {
  // A check set on the row wins whatever the declared type is, so the switch below is reached only
  // without one.
  if (spec.check) return spec.check(v);
  const ArgType type = spec.type;
  switch (type) {
    case ArgType::any:
      return {};
    case ArgType::boolean:
      return v.is_boolean() ? std::string{} : mismatch(v, "a boolean");
    case ArgType::string:
      return v.is_string() ? std::string{} : mismatch(v, "a string");
    case ArgType::number:
      return v.is_number() ? std::string{} : mismatch(v, "f64");
    case ArgType::string_array:
      if (!v.is_array()) return mismatch(v, "a sequence");
      // The complaint names the first wrong element, not the array: ["a", 5] gives "invalid type:
      // integer `5`, expected a string".
      for (const auto& e : v)
        if (!e.is_string()) return mismatch(e, "a string");
      return {};
    case ArgType::checked:
      return {};  // the argument's own check ran above
  }
  return {};
}

}  // namespace

std::string type_mismatch(const Json& v, const char* expected) {
  return "invalid type: " + describe(v) + ", expected " + expected;
}

const CommandSpec* find_command(const std::vector<CommandSpec>& table, std::string_view name) {
  for (const auto& c : table)
    if (name == c.name) return &c;
  return nullptr;
}

std::string not_found_text(std::string_view name) { return "command " + quote_prefix(name) + " not found"; }

Result<Json> bind_arguments(const CommandSpec& spec, const Json& args) {
  Json bound = Json::object();
  const Json empty = Json::object();
  // Arguments that are not an object count as none, so a command with only optional arguments
  // still runs and another reports its first missing key.
  const Json& obj = args.is_object() ? args : empty;
  for (const auto& a : spec.args) {
    auto it = obj.find(a.key);
    const bool optional = a.presence == Presence::optional;
    // Null stands for absent only on an optional argument. On a required one it goes on to the
    // type check, which refuses it for a string but accepts it for `any`.
    if (it == obj.end() || (optional && it->is_null())) {
      if (optional) continue;
      return fail("command " + std::string(spec.name) + " missing required key " + a.key);
    }
    if (auto why = check_type(a, *it); !why.empty())
      return fail("invalid args `" + std::string(a.key) + "` for command `" + spec.name + "`: " + why);
    // Only declared keys are copied, so extra ones a page sends never reach the handler.
    bound[a.key] = *it;
  }
  return bound;
}

// `workers` sizes the task pool alone; the file pool has two whatever is passed.
Router::Router(App& app, const std::vector<CommandSpec>& table, std::size_t workers)
    : app_(app),
      table_(table),
      pool_(std::make_unique<WorkerPool>(workers)),
      file_pool_(std::make_unique<WorkerPool>(2)) {}
// Defined here because the header only forward-declares WorkerPool, and unique_ptr needs the whole
// type to delete it.
Router::~Router() = default;

void Router::set_handler(std::string_view name, Handler h) {
  attach(name, [h = std::move(h)](App& app, const Request& r, const Json& bound) { r.respond(h(app, bound)); });
}

void Router::attach(std::string_view name, Runner run) {
  if (!find_command(table_, name)) throw std::logic_error("no such command: " + std::string(name));
  // Attaching a name again replaces its handler. Queued work refers to the stored one, so that
  // must not happen while the command may be running.
  handlers_[std::string(name)] = std::move(run);
}

std::vector<std::string> Router::unanswered() const {
  std::vector<std::string> names;
  for (const auto& c : table_)
    if (!handlers_.contains(c.name)) names.emplace_back(c.name);
  return names;
}

void Router::dispatch(Request req) {
  const CommandSpec* spec = find_command(table_, req.name);
  auto handler = handlers_.find(req.name);
  if (!spec || handler == handlers_.end()) {
    req.respond(fail(not_found_text(req.name)));
    return;
  }
  // Each window may call only what its pages call.
  bool allowed = false;
  for (const char* w : spec->callers) allowed = allowed || req.window == w;
  if (!allowed) {
    req.respond(fail("command " + req.name + " is not allowed from window " + quote_prefix(req.window)));
    return;
  }
  // The handler is held by reference: an unordered_map keeps its elements in place when it grows.
  // The router and the table must outlive every queued run.
  auto run = [this, spec, &h = handler->second](const Request& r) {
    auto bound = bind_arguments(*spec, r.args);
    if (!bound) return r.respond(std::unexpected(bound.error()));
    // An exception here is a programming error and ends the process.
    h(app_, r, *bound);
  };
  if (spec->runs_on == RunsOn::main) {
    run(req);
  } else {
    WorkerPool& pool = spec->runs_on == RunsOn::files ? *file_pool_ : *pool_;
    pool.submit([run, r = std::move(req)] { run(r); });
  }
}

void Router::stop_workers(Deadline deadline) {
  pool_->stop(deadline);
  file_pool_->stop(deadline);
}

}  // namespace morvi
