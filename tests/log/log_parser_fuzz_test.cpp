// The log-line parser under lines no game writes, for a few seconds of
// random lines built from the grammar's own pieces: nothing throws, every
// event can be written out as JSON, a player's message never moves the game
// state, and long lines cost time in proportion to their length.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>

#include "log/log_parser.h"

namespace morvi {
namespace {

using Ms = std::chrono::duration<double, std::milli>;

std::chrono::milliseconds fuzz_time() {
  const char* v = std::getenv("MORVI_FUZZ_MS");
  return std::chrono::milliseconds(v ? std::atoi(v) : 3000);
}

// clang-format off
const std::vector<std::string> kPieces = {
    "2024/12/10 21:14:05 ", "1234567 cffb0734 ", "[INFO Client 5432] ", "[DEBUG Client 1] ", " Client ", "] ",
    "] : ", ": ", "@From ", "@To ", "#", "$", "%", "&", "<", ">", "> ", "<TAG> ", "Evil", "Generating level ",
    "72", " area \"", "\"", " with seed ", "18446744073709551616", "[SCENE] Set Source [", "]", "(null)",
    " is now level ", " (Witch)", "[LOADING SCREEN] (", ") Duration = ", "1.5", "nan", "1e999",
    "Connected to ", "login.pathofexile", " has been slain.", " has joined the area.", "AFK mode is now ON",
    " ", "\t", "\r", "\xFF", "\xC3", "\xE2\x82", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "İ", "\x00",
};
// clang-format on

std::string random_line(std::mt19937& r) {
  std::string line;
  const int n = std::uniform_int_distribution<int>(1, 14)(r);
  for (int i = 0; i < n; ++i) {
    const auto& piece = kPieces[std::uniform_int_distribution<std::size_t>(0, kPieces.size() - 1)(r)];
    const int times =
        std::uniform_int_distribution<int>(0, 30)(r) == 0 ? std::uniform_int_distribution<int>(1, 3000)(r) : 1;
    for (int t = 0; t < times; ++t) line += piece;
  }
  return line;
}

// The forms of a player's message up to the name's colon.
std::string player_head(std::mt19937& r) {
  static const std::vector<std::string> channels = {"", "#", "$", "%", "&", "@From ", "@To "};
  std::string head = channels[std::uniform_int_distribution<std::size_t>(0, channels.size() - 1)(r)];
  if (head.empty() || std::uniform_int_distribution<int>(0, 1)(r)) head += "<" + random_line(r) + " ";
  return head + "Evil: ";
}

void expect_writable(const ParsedChunk& parsed, const std::string& line) {
  for (const auto& ev : parsed.events) {
    EXPECT_NO_THROW((void)ev.to_json().dump()) << line.substr(0, 200);
  }
}

TEST(LogParserFuzz, RandomLinesNeverThrowAndPlayersNeverMoveTheState) {
  const unsigned seed = std::random_device{}();
  RecordProperty("seed", std::to_string(seed));
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 r(seed);
  const auto end = std::chrono::steady_clock::now() + fuzz_time();
  int runs = 0;
  const std::string prefix = "2024/12/10 21:14:05 1234567 cffb0734 [INFO Client 5432] ";
  while (std::chrono::steady_clock::now() < end) {
    const std::string line = random_line(r);
    GameState st{.zone = "G1_1", .zone_level = 1, .zone_name = "Clearfell"};
    expect_writable(parse_lines(st, line + "\n", Lines::live), line);
    EXPECT_NO_THROW((void)serialize_game_state(st).dump());

    const std::string said = prefix + player_head(r) + random_line(r);
    const std::string chunk = said + "\n";  // the events are views into it
    GameState before{.zone = "G1_1", .zone_level = 1, .zone_name = "Clearfell"};
    GameState after = before;
    const auto parsed = parse_lines(after, chunk, Lines::live);
    EXPECT_FALSE(parsed.changed) << said.substr(0, 300);
    EXPECT_EQ(serialize_game_state(after), serialize_game_state(before)) << said.substr(0, 300);
    for (const auto& ev : parsed.events) {
      const std::string type = ev.to_json()["type"];
      EXPECT_TRUE(type == "chat" || type == "whisper") << type << " from " << said.substr(0, 300);
    }
    expect_writable(parsed, said);
    if (HasFailure()) break;
    ++runs;
  }
  EXPECT_GT(runs, 100);
  RecordProperty("runs", runs);
}

// Lines far longer than the game writes cost time in proportion to their
// length: ten times the line, not much more than ten times the time.
TEST(LogParserFuzz, LongLinesCostTimeInProportionToTheirLength) {
  auto cost = [](std::size_t repeats) {
    std::string line = "2024/12/10 21:14:05 1 c [INFO Client 1] ";
    for (std::size_t i = 0; i < repeats; ++i) line += "Generating level  Client ] <a> : [SCENE] Set Source [";
    line += "\n";
    GameState st;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < 5; ++k) parse_lines(st, line, Lines::live);
    return Ms(std::chrono::steady_clock::now() - start).count();
  };
  cost(1000);  // warm
  const double small = cost(2000), large = cost(20000);
  EXPECT_LT(large, small * 30 + 5) << small << " ms and " << large << " ms";
}

}  // namespace
}  // namespace morvi
