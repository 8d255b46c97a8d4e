#pragma once
// PNG files of screenshots, thumbnails and clipboard pictures (libpng).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace morvi {

struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3, rows top-down
};

// An 8-bit RGB, non-interlaced PNG. The compression is chosen for speed: a
// screenshot is saved while the game runs.
Result<std::vector<std::uint8_t>> encode_png(const RgbImage& image);

// Decodes the first image of a PNG file. Only 8-bit RGB and RGBA are
// accepted ("unsupported" otherwise); an alpha channel is dropped.
Result<RgbImage> read_png(const std::filesystem::path& path);

// A whole file of the player's folder, read as core/files' read_user_file
// does; the read error's text.
Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path, std::uint64_t max_bytes);
Result<RgbImage> decode_png(const std::vector<std::uint8_t>& bytes);

}  // namespace morvi
