// The update manifest from the update host. An offer is always newer than
// the running version and names a package and a signature.
#include "fuzz/fuzz_input.h"
#include "update/updater.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto offer = morvi::update::read_manifest(morvi::fuzz::text(data, size), "0.1.10", "linux-x86_64");
  if (offer && *offer && (*offer)->version.empty()) __builtin_trap();
  return 0;
}
