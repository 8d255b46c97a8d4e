// The loot filter's latest-release answer from the release host. An
// accepted answer is writable as JSON.
#include "fuzz/fuzz_input.h"
#include "lootfilter/install.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (auto release = morvi::lootfilter::parse_release(morvi::fuzz::text(data, size))) (void)release->dump();
  return 0;
}
