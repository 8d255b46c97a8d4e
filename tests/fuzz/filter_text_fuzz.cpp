// Loot filter files in the game's documents folder: the player's own rules
// between the markers and the program's mark in the head.
#include "fuzz/fuzz_input.h"
#include "lootfilter/filter_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = morvi::fuzz::text(data, size);
  const std::string rules = morvi::lootfilter::user_rules(text);
  if (rules.size() > text.size()) __builtin_trap();
  (void)morvi::lootfilter::has_own_mark(text);
  return 0;
}
