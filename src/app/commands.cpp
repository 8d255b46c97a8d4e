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

std::string check_action(const Json& v) {
  if (!v.is_string()) return type_mismatch(v, "a string");
  if (!parse_action(v.get<std::string>())) return unknown_action_message(v.get<std::string>());
  return {};
}

// The replay settings record, read as the settings file is.
std::string check_replay_settings(const Json& v) {
  auto decoded = decode_replay_settings(v);
  return decoded ? std::string() : decoded.error();
}

// The price window's item number: a whole number that is not negative.
std::string check_item_number(const Json& v) {
  if (!v.is_number_unsigned()) return type_mismatch(v, "u64");
  return {};
}

constexpr const char* M = kMainWindow;
constexpr const char* O = kOverlayWindow;
constexpr const char* P = kPriceWindow;
constexpr const char* T = kTradeWindow;

std::vector<CommandSpec> make_table() {
  using A = ArgType;
  const RunsOn main = RunsOn::main, task = RunsOn::task, files = RunsOn::files;
  return {
      {"get_game_running", {}, main, {M}},
      {"get_state", {}, main, {O}},
      {"set_locked", {{"locked", A::boolean}}, main, {O}},
      {"refresh_overlay", {}, main, {}},
      {"store_read", {{"name", A::string}}, files, {M}},
      {"store_write", {{"name", A::string}, {"data", A::string}}, main, {M}},
      {"start_watch", {{"custom", A::string, true}}, main, {M}},
      {"send_chat", {{"text", A::string}}, main, {T}},
      {"set_trade_visible", {{"visible", A::boolean}}, main, {T}},
      {"set_guide_off", {{"off", A::boolean}}, main, {O}},
      {"get_hotkeys", {}, main, {M}},
      {"set_hotkey", {{"action", A::checked, false, check_action}, {"keys", A::string}}, main, {M}},
      {"reset_hotkeys", {}, main, {M}},
      {"filter_list", {}, files, {M}},
      {"filter_custom", {{"name", A::string}}, files, {M}},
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
      {"trade_search", {{"league", A::string}, {"query", A::any}, {"check", A::checked, true, check_item_number}}, task, {M, P}},
      {"trade_fetch",
       {{"ids", A::string_array}, {"queryId", A::string}, {"check", A::checked, true, check_item_number}},
       task,
       {M, P}},
      {"trade_retire", {{"check", A::checked, false, check_item_number}}, main, {P}},
      {"currency_rates", {{"league", A::string}}, task, {M}},
      {"list_screenshots", {}, files, {M}},
      {"screenshot_thumb", {{"name", A::string}}, files, {M}},
      {"screenshot_full", {{"name", A::string}}, files, {M}},
      {"delete_screenshot", {{"name", A::string}}, main, {M}},
      {"open_screenshot", {{"name", A::string, true}}, main, {M}},
      {"copy_screenshot", {{"name", A::string}}, files, {M}},
      {"get_replay_settings", {}, main, {M}},
      {"set_replay_settings", {{"settings", A::checked, false, check_replay_settings}}, main, {M}},
      {"replay_recording", {}, main, {M}},
      {"list_clips", {}, files, {M}},
      {"delete_clip", {{"name", A::string}}, main, {M}},
      {"open_clip", {{"name", A::string, true}}, main, {M}},
      // Waits for the sound server's answer, so not on the main thread.
      {"media_info", {}, task, {M}},
  };
}

}  // namespace

const std::vector<CommandSpec>& command_table() {
  static const std::vector<CommandSpec> table = make_table();
  return table;
}

const CommandSpec* find_command(std::string_view name) { return find_command(command_table(), name); }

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
