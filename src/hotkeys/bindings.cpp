#include "hotkeys/bindings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "hotkeys/shortcut.h"
#include "core/files.h"
#include "core/app.h"

namespace morvi {

namespace {

constexpr const char* kFixedHideout = "F5";

// Creates the folder if needed, then replaces the file through a temporary
// one beside it.
Result<void> save_file(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return fail(os_error_text(ec));
  std::filesystem::path temp = path;
  temp += ".tmp";
  return write_file_replacing(path, bytes, temp);
}

std::string serialize(const HotkeyMap& map) {
  OrderedJson j = OrderedJson::object();
  for (const auto& [action, text] : map) j[std::string(action_name(action))] = text;
  return j.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace

HotkeyMap default_hotkeys() {
  return {
      {Action::toggle_overlay, "Ctrl+Shift+G"},
      {Action::toggle_lock, "Ctrl+Shift+L"},
      {Action::evaluate, "Alt+E"},
      {Action::market, "Alt+M"},
      {Action::screenshot, "F6"},
      {Action::clip, "F7"},
  };
}

Result<std::filesystem::path> hotkeys_path(App& app) {
  auto dir = app.data_dir();
  if (!dir) return fail("unknown path");
  return *dir / "hotkeys.json";
}

HotkeyMap load_hotkey_bindings(App& app) {
  HotkeyMap map = default_hotkeys();
  auto path = hotkeys_path(app);
  if (!path) return map;
  // A FIFO, a link or a runaway file in its place is no file of ours: the
  // defaults, and the program starts.
  auto text = read_user_file(*path, kMaxSettingsFileBytes);
  if (!text) return map;

  const Json file = Json::parse(*text, nullptr, false);
  if (file.is_discarded() || !file.is_object()) return map;
  std::map<Action, std::string> saved;
  for (const auto& [name, value] : file.items()) {
    auto action = parse_action(name);
    if (!action || !value.is_string()) return map;
    saved[*action] = value.get<std::string>();
  }
  for (const auto& [action, text] : saved) {
    auto it = map.find(action);
    if (it != map.end() && normalize_hotkey(text)) it->second = text;
  }
  return map;
}

Result<void> save_hotkeys(App& app, const HotkeyMap& map) {
  auto path = hotkeys_path(app);
  if (!path) return fail(path.error());
  return save_file(*path, serialize(map));
}

OrderedJson hotkey_bindings(App& app) {
  const HotkeyMap live = app.state().hotkeys.get();
  const HotkeyMap defaults = default_hotkeys();
  OrderedJson list = OrderedJson::array();
  for (const auto& [action, text] : live) {
    auto d = defaults.find(action);
    list.push_back(OrderedJson{{"action", action_name(action)},
                               {"keys", text},
                               {"default", d == defaults.end() ? std::string() : d->second},
                               {"fixed", false}});
  }
  list.push_back(OrderedJson{
      {"action", action_name(Action::hideout)}, {"keys", kFixedHideout}, {"default", kFixedHideout}, {"fixed", true}});
  return list;
}

void reregister_hotkeys(App& app) {
  if (app.state().hotkeys_active.get()) set_hotkeys_active(app, true);
}

CommandResult get_hotkeys(App& app) { return hotkey_bindings(app); }

namespace {

// The map changes only once the file holds the change, so a failed write
// leaves the program and the file agreeing on the old bindings.
template <typename MakeNext>
CommandResult replace_bindings(App& app, MakeNext make_next) {
  auto written = app.state().hotkeys.with([&](HotkeyMap& map) -> Result<void> {
    HotkeyMap next = make_next(map);
    auto saved = save_hotkeys(app, next);
    if (saved) map = std::move(next);
    return saved;
  });
  if (!written) return fail(written.error());
  reregister_hotkeys(app);
  return hotkey_bindings(app);
}

}  // namespace

CommandResult set_hotkey(App& app, Action action, const std::string& keys) {
  if (action == Action::hideout) return fail("fixed");
  auto combo = normalize_hotkey(keys);
  if (!combo) return fail(combo.error());
  for (const auto& [other, taken] : collect_hotkeys(app)) {
    if (other == action) continue;
    if (taken == *combo) return fail("conflict:" + std::string(action_name(other)));
  }
  return replace_bindings(app, [&](const HotkeyMap& current) {
    HotkeyMap next = current;
    next[action] = keys;
    return next;
  });
}

CommandResult reset_hotkeys(App& app) {
  return replace_bindings(app, [](const HotkeyMap&) { return default_hotkeys(); });
}

}  // namespace morvi
