// Steam's libraryfolders.vdf, read from the player's Steam folders.
#include "fuzz/fuzz_input.h"
#include "platform/game_folders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const auto& path : morvi::parse_library_paths(morvi::fuzz::text(data, size)))
    if (path.empty() || path[0] != '/') __builtin_trap();  // only absolute paths are libraries
  return 0;
}
