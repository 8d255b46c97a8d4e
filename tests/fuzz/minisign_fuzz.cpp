// minisign public keys and signature files, as the update manifest and the
// build settings carry them. The input is taken as a key, as a signature
// file over fixed data for the end-to-end tests' key, and as Base64.
#include "fuzz/fuzz_input.h"
#include "update/minisign.h"

namespace {

const morvi::update::PublicKey& test_key() {
  static const auto key = morvi::update::parse_public_key("RWR+V8DeflfA3lZhchEkhL1i7I07YzTVCLkWxvg4Kbc9SXgT6GBUy9W3");
  if (!key) __builtin_trap();
  return *key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = morvi::fuzz::text(data, size);
  (void)morvi::update::parse_public_key(text);
  (void)morvi::update::base64_decode(text);
  // The seed signatures sign exactly this.
  (void)morvi::update::verify(test_key(), text, "morvi fuzz package\n");
  return 0;
}
