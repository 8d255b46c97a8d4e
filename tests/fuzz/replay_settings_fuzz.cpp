// replay.json in the program's data folder. What is accepted is within
// bounds and reads back the same once written.
#include "fuzz/fuzz_input.h"
#include "replay/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto settings = morvi::parse_replay_settings(morvi::fuzz::text(data, size));
  if (!settings) return 0;
  const auto normal = morvi::normalize_replay_settings(*settings);
  const auto again = morvi::parse_replay_settings(morvi::serialize_replay_settings(normal));
  if (!again || morvi::normalize_replay_settings(*again) != normal) __builtin_trap();
  return 0;
}
