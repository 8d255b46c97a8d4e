/*
 * Translates between hotkey actions and their names. The enum, both arrays and the message's list
 * must change together: action_name uses the enum value as an index, and parse_action finds only
 * what kAllActions holds.
 */
#pragma once
// The seven hotkey actions, in their fixed order.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_text.h"

namespace morvi {

enum class Action { toggle_overlay, toggle_lock, evaluate, market, screenshot, clip, hideout };

inline constexpr std::array<Action, 7> kAllActions = {Action::toggle_overlay, Action::toggle_lock, Action::evaluate,
                                                      Action::market,         Action::screenshot,  Action::clip,
                                                      Action::hideout};

// Action::clip has the value 5, so it gives names[5], "clip".
inline constexpr std::string_view action_name(Action a) {
  constexpr std::array<std::string_view, 7> names = {"toggle_overlay", "toggle_lock", "evaluate", "market",
                                                     "screenshot",     "clip",        "hideout"};
  return names[static_cast<std::size_t>(a)];
}

// Matches the exact name, case included; an empty or unknown name gives nullopt.
inline std::optional<Action> parse_action(std::string_view name) {
  for (Action a : kAllActions)
    if (action_name(a) == name) return a;
  return std::nullopt;
}

// The reader's complaint for a name that is no action.
inline std::string unknown_action_message(std::string_view name) {
  // This list is typed out by hand and doesn't follow the names array.
  return "unknown variant `" + quote_prefix(name) +
         "`, expected one of `toggle_overlay`, `toggle_lock`, `evaluate`, `market`, `screenshot`, `clip`, `hideout`";
}

}  // namespace morvi
