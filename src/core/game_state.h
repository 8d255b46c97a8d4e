#pragma once
// What the client log has told about the game.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace morvi {

struct GameState {
  std::optional<std::string> zone{};
  std::optional<std::uint32_t> zone_level{};
  std::optional<std::string> zone_name{};
  std::optional<std::string> char_name{};
  std::optional<std::string> char_class{};
  std::optional<std::uint32_t> char_level{};
  std::optional<std::string> log_path{};

  bool operator==(const GameState&) const = default;
};

// A full copy, taken under the `game` lock by its readers.
inline GameState clone_game_state(const GameState& g) { return g; }

// The seven keys in their fixed order, an unknown field as null.
inline nlohmann::ordered_json serialize_game_state(const GameState& g) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  auto put = [&j](const char* key, const auto& v) {
    if (v)
      j[key] = *v;
    else
      j[key] = nullptr;
  };
  put("zone", g.zone);
  put("zone_level", g.zone_level);
  put("zone_name", g.zone_name);
  put("char_name", g.char_name);
  put("char_class", g.char_class);
  put("char_level", g.char_level);
  put("log_path", g.log_path);
  return j;
}

// The answer of every command that reports the game state: the seven-key
// object, or the error text unchanged.
inline CommandResult respond_game_state(const Result<GameState>& outcome) {
  if (!outcome) return fail(outcome.error());
  return serialize_game_state(*outcome);
}

}  // namespace morvi
