// The sidecars beside screenshots and clips, in the player's folders. What
// is accepted is shown on a page, so it must be writable as JSON.
#include "fuzz/fuzz_input.h"
#include "replay/commands.h"
#include "screenshot/shots.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = morvi::fuzz::text(data, size);
  if (auto shot = morvi::parse_meta(text)) (void)morvi::meta_json(*shot);
  if (auto clip = morvi::parse_clip_meta(text))
    (void)morvi::OrderedJson({clip->zone, clip->char_name, clip->char_level, clip->seconds}).dump();
  return 0;
}
