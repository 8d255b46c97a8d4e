#pragma once
// PNG files of any colour type and depth, written with libpng directly, for
// the pictures a user may drop into the screenshot folder.
#include <png.h>

#include <cstdint>
#include <vector>

namespace morvi::test {

// `samples` holds the rows top-down, packed, in the type's own layout
// (16-bit samples big-endian).
inline std::vector<std::uint8_t> png_file(int colour_type, int depth, std::uint32_t w, std::uint32_t h,
                                          std::vector<std::uint8_t> samples) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* o = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, w, h, depth, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t stride = samples.size() / h;
  for (std::uint32_t y = 0; y < h; ++y) png_write_row(png, samples.data() + y * stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace morvi::test
