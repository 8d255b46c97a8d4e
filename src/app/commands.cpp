// The one table of every command the pages may call: its arguments, where it
// runs, which windows call it, and which feature answers it.
#include "app/commands.h"

#include "core/action.h"
#include "core/router.h"
#include "core/window_labels.h"
#include "evaluate/commands.h"
#include "hotkeys/commands.h"
#include "log/start_watch.h"
#include "lootfilter/commands.h"
#include "overlay/commands.h"
#include "rates/commands.h"
#include "replay/commands.h"
#include "replay/settings.h"
#include "screenshot/commands.h"
#include "store/commands.h"
#include "trade/commands.h"
#include "trade2/commands.h"

namespace morvi {

namespace {

// Gives the complaint as text, or an empty string when the value is accepted, as the other two
// checkers do. The type test comes first so that only a string is read as one. "market" passes;
// "Market" doesn't, because parse_action compares exact names.
std::string check_action(const Json& v) {
  if (!v.is_string()) return type_mismatch(v, "a string");
  if (!parse_action(v.get<std::string>())) return unknown_action_message(v.get<std::string>());
  return {};
}

// The replay settings record, read as the settings file is.
std::string check_replay_settings(const Json& v) {
  // Decodes the whole record only for the verdict and drops the result; the decoder's own error
  // becomes the complaint.
  auto decoded = decode_replay_settings(v);
  return decoded ? std::string() : decoded.error();
}

// The price window's item number: a whole number that is not negative.
std::string check_item_number(const Json& v) {
  // 7 passes, while -7, 7.5 and the string "7" get the type message.
  if (!v.is_number_unsigned()) return type_mismatch(v, "u64");
  return {};
}

constexpr const char* M = kMainWindow;
constexpr const char* O = kOverlayWindow;
constexpr const char* P = kPriceWindow;
constexpr const char* T = kTradeWindow;
constexpr const char* X = kToastWindow;

// The calling window's own operations and questions, and the program's
// name and version: every window's pages have them. Moving a window,
// pinning it on top, letting the mouse through, changing its frame or
// creating windows are the native side's alone, so they are not here.
const char* const kWindowOps[] = {
    "inner_size",   "outer_size",     "inner_position",  "outer_position",  "scale_factor", "is_maximized",
    "is_minimized", "is_focused",     "is_visible",      "is_decorated",    "is_resizable", "title",
    "app_version",  "app_name",       "current_monitor", "cursor_position", "close",        "hide",
    "minimize",     "set_focus",      "set_resizable",   "set_size",        "set_min_size", "set_max_size",
    "show",         "start_dragging", "toggle_maximize", "unminimize"};

std::vector<CommandSpec> make_table() {
  using A = ArgType;
  const RunsOn main = RunsOn::main, task = RunsOn::task, files = RunsOn::files;
  const Presence required = Presence::required, optional = Presence::optional;
  return {
      {"get_game_running", {}, main, {M}},
      {"get_state", {}, main, {O}},
      {"set_locked", {{"locked", A::boolean}}, main, {O}},
      {"refresh_overlay", {}, main, {}},
      {"store_read", {{"name", A::string}}, files, {M}},
      {"store_write", {{"name", A::string}, {"data", A::string}}, main, {M}},
      {"start_watch", {{"custom", A::string, optional}}, main, {M}},
      {"send_chat", {{"text", A::string}}, main, {T}},
      {"set_trade_visible", {{"visible", A::boolean}}, main, {T}},
      {"set_guide_off", {{"off", A::boolean}}, main, {O}},
      {"get_hotkeys", {}, main, {M}},
      {"set_hotkey", {{"action", A::checked, required, check_action}, {"keys", A::string}}, main, {M}},
      {"reset_hotkeys", {}, main, {M}},
      {"filter_list", {}, files, {M}},
      {"filter_custom", {{"name", A::string}}, files, {M}},
      {"filter_open_dir", {}, main, {M}},
      {"filter_release", {}, task, {M}},
      {"filter_install",
       {{"tag", A::string},
        {"level", A::string},
        {"style", A::string, optional},
        {"name", A::string},
        {"custom", A::string},
        {"overwrite", A::boolean}},
       task,
       {M}},
      {"set_price_visible", {{"visible", A::boolean}}, main, {P}},
      {"trade_data", {{"kind", A::string}}, task, {M, P}},
      {"trade_search",
       {{"league", A::string}, {"query", A::any}, {"check", A::checked, optional, check_item_number}},
       task,
       {M, P}},
      {"trade_fetch",
       {{"ids", A::string_array}, {"queryId", A::string}, {"check", A::checked, optional, check_item_number}},
       task,
       {M, P}},
      {"trade_retire", {{"check", A::checked, required, check_item_number}}, main, {P}},
      {"currency_rates", {{"league", A::string}}, task, {M}},
      {"list_screenshots", {}, files, {M}},
      {"screenshot_thumb", {{"name", A::string}}, files, {M}},
      {"screenshot_full", {{"name", A::string}}, files, {M}},
      {"delete_screenshot", {{"name", A::string}}, main, {M}},
      {"open_screenshot", {{"name", A::string, optional}}, main, {M}},
      {"copy_screenshot", {{"name", A::string}}, files, {M}},
      {"get_replay_settings", {}, main, {M}},
      {"set_replay_settings", {{"settings", A::checked, required, check_replay_settings}}, main, {M}},
      {"replay_recording", {}, main, {M}},
      {"list_clips", {}, files, {M}},
      {"delete_clip", {{"name", A::string}}, main, {M}},
      {"open_clip", {{"name", A::string, optional}}, main, {M}},
      // Waits for the sound server's answer, so not on the main thread.
      {"media_info", {}, task, {M}},
  };
}

// What the shell answers (shell/commands.cpp): each window's own operations,
// and what only the main window's pages do; the updater's two rows are
// answered by update/commands.cpp.
void add_shell_rows(std::vector<CommandSpec>& table) {
  using A = ArgType;
  const Presence optional = Presence::optional;
  const std::size_t small = kSmallArgsChars;
  const std::vector<const char*> every = {M, O, P, T, X};
  const std::vector<ArgSpec> size = {{"width", A::number}, {"height", A::number}};
  const std::vector<ArgSpec> limit = {{"width", A::number, optional}, {"height", A::number, optional}};
  for (const char* op : kWindowOps) {
    std::vector<ArgSpec> args;
    if (op == std::string_view("set_size")) args = size;
    if (op == std::string_view("set_min_size") || op == std::string_view("set_max_size")) args = limit;
    if (op == std::string_view("set_resizable")) args = {{"value", A::boolean, optional}};
    table.push_back({op, std::move(args), RunsOn::main, every, small});
  }
  const RunsOn main = RunsOn::main;
  // The pages that show the publisher's pictures.
  table.push_back({"image_host", {}, main, {M, P}, small});
  // Only the main window's pages talk to the web service, whose token lives
  // in the desktop's secret store.
  table.push_back({"service_url", {}, main, {M}, small});
  table.push_back({"token_get", {}, main, {M}, small});
  table.push_back({"token_set", {{"token", A::string, optional}}, main, {M}, small});
  // Updating replaces the program and restarts it: the main window's home
  // page alone offers it.
  table.push_back({"updater_check", {}, main, {M}, small});
  table.push_back({"updater_download_and_install", {{"version", A::string, optional}}, main, {M}, small});
  table.push_back({"process_restart", {}, main, {M}, small});
  // The main page has saved what the player was typing: the quit goes on.
  table.push_back({"quit_ready", {}, main, {M}, small});
}

}  // namespace

const std::vector<CommandSpec>& command_table() {
  static const std::vector<CommandSpec> table = [] {
    auto t = make_table();
    add_shell_rows(t);
    return t;
  }();
  return table;
}

// Passes on to the two-argument find_command with the full table; the number of arguments picks
// the overload, so this doesn't call itself.
const CommandSpec* find_command(std::string_view name) { return find_command(command_table(), name); }

// run() calls this after constructing the router and before giving it to the shell. The windows
// are created later, from the event loop, so the handlers are attached before a page can call one.
// A new feature needs its own line here.
void register_all_commands(Router& router) {
  register_trade2_commands(router);
  register_rates_commands(router);
  register_evaluate_commands(router);
  register_overlay_commands(router);
  register_store_commands(router);
  register_log_commands(router);
  register_hotkeys_commands(router);
  register_trade_commands(router);
  register_screenshot_commands(router);
  register_replay_commands(router);
  register_lootfilter_commands(router);
}

}  // namespace morvi
