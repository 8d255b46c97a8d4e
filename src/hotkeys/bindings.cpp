#include "hotkeys/bindings.h"

#include <optional>

#include "core/errors.h"
#include "hotkeys/shortcut.h"
#include "core/app.h"
#include "core/data_file.h"
#include "core/files.h"

namespace morvi {

namespace {

constexpr const char* kFixedHideout = "F5";

DataFile hotkeys_file(App& app) { return DataFile(app.data_dir(), "hotkeys.json", kMaxSettingsFileBytes); }

std::string serialize(const HotkeyMap& map) {
  OrderedJson j = OrderedJson::object();
  for (const auto& [action, text] : map) j[std::string(action_name(action))] = text;
  // The replace handler writes U+FFFD for invalid UTF-8, where the default handler would throw.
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

Result<std::filesystem::path> hotkeys_path(App& app) { return hotkeys_file(app).path(); }

HotkeyMap load_hotkey_bindings(App& app) {
  HotkeyMap map = default_hotkeys();
  const DataFile file = hotkeys_file(app);
  // A FIFO, a link or a runaway file in its place is no file of ours: the
  // defaults, and the program starts.
  auto text = file.read();
  if (!text || !*text) return map;

  auto saved = [&]() -> std::optional<std::map<Action, std::string>> {
    const Json j = Json::parse(**text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    std::map<Action, std::string> out;
    for (const auto& [name, value] : j.items()) {
      auto action = parse_action(name);
      if (!action || !value.is_string()) return std::nullopt;
      out[*action] = value.get<std::string>();
    }
    return out;
  }();
  if (!saved) {
    // The next change would write over the player's file: a copy stays.
    (void)file.keep_aside();
    return map;
  }
  for (const auto& [action, text] : *saved) {
    auto it = map.find(action);
    if (it != map.end() && normalize_hotkey(text)) it->second = text;
  }
  return map;
}

Result<void> save_hotkeys(App& app, const HotkeyMap& map) { return hotkeys_file(app).write(serialize(map)); }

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
  // While inactive there is nothing to redo, because the next activation reads the live map
  // anyway.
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
  // Must follow the swap, since registration reads the bindings back from the live state.
  reregister_hotkeys(app);
  return hotkey_bindings(app);
}

}  // namespace

CommandResult set_hotkey(App& app, Action action, const std::string& keys) {
  if (action == Action::hideout) return fail(errors::fixed);
  auto combo = normalize_hotkey(keys);
  if (!combo) return fail(combo.error());
  for (const auto& [other, taken] : collect_hotkeys(app)) {
    if (other == action) continue;
    if (taken == *combo) return fail(std::string(errors::conflict) + ":" + std::string(action_name(other)));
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
