#pragma once
// src/log: the game's client log. Finding Client.txt, following it, its line
// grammar, and the start_watch command.
//
// The client log's line grammar: what each line does to the game state and
// which log event it is.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "core/game_state.h"

namespace morvi {

class App;

// The part of a chat or whisper line after its prefix: an optional guild
// tag "<...> ", then "name: text". Views into `rest`.
std::optional<std::pair<std::string_view, std::string_view>> split_chat_line(std::string_view rest);

// Applies the game-state rules of one decoded line; true when the state
// counts as changed.
bool apply_state_rules(GameState& state, std::string_view line);

// The log event of one decoded line, `ts` and `type` first, or nothing.
std::optional<OrderedJson> log_event_for_line(std::string_view line);

struct ParsedChunk {
  bool changed = false;
  std::vector<OrderedJson> events;
};

// Runs a chunk of raw log bytes (complete lines) through the rules. Events
// are built only when `live`.
ParsedChunk parse_lines(GameState& state, std::string_view bytes, bool live);

// The log tail's step: updates the shared game state under its lock, then
// sends one `game-state` (when it changed) and the chunk's `log-event`s.
void parse_log_chunk(App& app, std::string_view bytes, bool live);

// The login-server host-name fragment that "Connected to " lines carry.
inline constexpr std::string_view kLoginHostFragment = "login.pathofexile";

}  // namespace morvi
