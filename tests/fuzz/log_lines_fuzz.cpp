// The client log's lines as the log follower hands them over: complete
// lines of any bytes. Every event and the game state must be writable as
// JSON.
#include <string>

#include "fuzz/fuzz_input.h"
#include "log/log_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string chunk(morvi::fuzz::text(data, size));
  if (!chunk.empty() && chunk.back() != '\n') chunk += '\n';
  morvi::GameState state{.zone = "G1_1", .zone_level = 1, .zone_name = "Clearfell"};
  const auto parsed = morvi::parse_lines(state, chunk, morvi::Lines::live);
  for (const auto& ev : parsed.events) (void)ev.to_json().dump();
  (void)morvi::serialize_game_state(state).dump();
  return 0;
}
