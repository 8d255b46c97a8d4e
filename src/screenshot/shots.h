#pragma once
// The screenshot library's own rules: the sidecar (Meta), names, the time
// taken, listing order and the thumbnail. No display, no Qt.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_state.h"
#include "core/result.h"
#include "screenshot/png.h"

namespace morvi {

// A screenshot's sidecar, written as compact JSON in this key order.
struct Meta {
  std::optional<std::string> zone;
  std::optional<std::uint32_t> zone_level;
  std::optional<std::string> char_name;
  std::optional<std::string> char_class;
  std::optional<std::uint32_t> char_level;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Meta&) const = default;
};

// The sidecar of a capture made while the game state was `g`: the zone's
// name when known, else its code.
Meta meta_from_game(const GameState& g, std::uint32_t width, std::uint32_t height);
std::string meta_json(const Meta& m);
// Nothing for a sidecar that is not exactly a Meta object: a key given
// twice, a wrong type, width or height missing, text after the object.
std::optional<Meta> parse_meta(std::string_view text);

// Bounds of what is read from the folder: far above any picture of a
// screen, any thumbnail and any sidecar the program writes.
inline constexpr std::uint64_t kMaxPictureBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kMaxThumbBytes = std::uint64_t{16} << 20;
inline constexpr std::uint64_t kMaxSidecarBytes = std::uint64_t{64} << 10;

struct ShotEntry {
  std::string name;
  std::string taken;
  std::uint64_t bytes = 0;
  Meta meta;  // width and height 0 and the rest null without a valid sidecar
  // Why the picture cannot be shown (a link, not a regular file, too
  // large); the entry is listed all the same.
  std::optional<std::string> error;
};
OrderedJson shot_entry_json(const ShotEntry& e);

// The screenshots in `dir`, newest first; the listing's error text.
Result<std::vector<ShotEntry>> list_shots(const std::filesystem::path& dir);

// BGRX pixels (rows top-down, 4 bytes each) as RGB.
RgbImage bgrx_to_rgb(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height);
// At most 360 pixels wide; every thumbnail pixel the truncated mean of its
// own box of source pixels.
RgbImage make_thumbnail(const RgbImage& picture);

// "data:image/png;base64,..." of a whole file read as a file of the
// player's folder (core/files) of at most `max_bytes`; the read error's
// text.
Result<std::string> png_data_url(const std::filesystem::path& path, std::uint64_t max_bytes = kMaxPictureBytes);
std::string base64(const std::uint8_t* data, std::size_t n);

}  // namespace morvi
