#pragma once
// src/log: the game's client log. Finding Client.txt, following it, its line
// grammar, and the start_watch command.
//
// The client log's line grammar: what each line does to the game state and
// which log event it is.
#include <cstdint>
#include <memory>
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

// A log event as the grammar finds it in a line: views into that line, so
// finding one costs no heap allocation. `to_json` makes what pages get.
struct LogEvent {
  enum class Type : std::uint8_t {
    zone,
    scene,
    level,
    death,
    whisper,
    chat,
    area_join,
    area_leave,
    afk,
    loading,
    login
  };
  Type type = Type::login;
  std::string_view ts;
  std::string_view code;               // zone
  std::string_view name;               // scene, loading, a player's or character's name
  std::string_view klass;              // level
  std::string_view text;               // whisper, chat
  const char* channel = nullptr;       // chat
  bool flag = false;                   // whisper: incoming; afk: on
  std::optional<std::uint32_t> level;  // zone (may be absent), level
  std::optional<std::uint64_t> seed;   // zone
  float seconds = 0;                   // loading

  // `ts` and `type` first, then the keys of its kind.
  OrderedJson to_json() const;
};

// The log event of one decoded line, or nothing.
std::optional<LogEvent> find_log_event(std::string_view line);
// The same as JSON.
std::optional<OrderedJson> log_event_for_line(std::string_view line);

struct ParsedChunk {
  bool changed = false;
  // Views into the chunk's bytes, or into `decoded` when the bytes were not
  // valid UTF-8: good while both live.
  std::vector<LogEvent> events;
  std::unique_ptr<std::string> decoded;
};

// Which lines a chunk holds: those the game wrote before the log was opened
// (the catch-up read), or new ones.
enum class Lines { catch_up, live };

// Runs a chunk of raw log bytes (complete lines) through the rules. Events
// are found only in live lines.
ParsedChunk parse_lines(GameState& state, std::string_view bytes, Lines lines);

// The log tail's step: updates the shared game state under its lock, then
// sends one `game-state` (when it changed) and the chunk's `log-event`s.
void parse_log_chunk(App& app, std::string_view bytes, Lines lines);

// The login-server host-name fragment that "Connected to " lines carry.
inline constexpr std::string_view kLoginHostFragment = "login.pathofexile";

}  // namespace morvi
