/*
 * Converts between RGB pixels and PNG bytes in memory through libpng, and reads PNG files under a
 * size limit. Both directions follow one pattern: create the libpng structs, set a jump target,
 * install callbacks that work on a vector, then process header and rows in order. A libpng error
 * runs on_error, which stores the message in a PngError and jumps back to the setjmp branch, where
 * the structs are freed and the text is returned.
 */
#include "screenshot/png.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/errors.h"
#include "core/files.h"

namespace morvi {
namespace {

// libpng reports errors through longjmp; its messages become our error text.
struct PngError {
  std::string text;
};

// libpng requires that an error handler never returns. The text is stored before the jump, since
// the setjmp branch reads it.
void on_error(png_structp png, png_const_charp msg) {
  auto* err = static_cast<PngError*>(png_get_error_ptr(png));
  err->text = msg ? msg : "png error";
  png_longjmp(png, 1);
}
// Given explicitly because libpng's default handler prints warnings to stderr.
void on_warning(png_structp, png_const_charp) {}

// Zlib level 1 with the "up" filter: a 1080p picture in well under the
// frame budget of a save, at a size close to the default settings.
constexpr int kLevel = 1;

// set_output receives the png struct and must install the write callbacks. It is called after
// setjmp, so errors from then on reach the cleanup branch.
template <typename Sink>
Result<void> encode(const RgbImage& image, Sink&& set_output) {
  // Refuses empty pictures and buffers of the wrong length, as the row pointers below trust these
  // sizes. 1920x1080 needs exactly 6,220,800 bytes; widening to size_t first avoids a 32-bit
  // product.
  if (!image.width || !image.height || image.rgb.size() != std::size_t{image.width} * image.height * 3)
    return fail("bad image size");
  PngError err;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, on_error, on_warning);
  if (!png) return fail("out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return fail("out of memory");
  }
  // Allocated before setjmp, so a jump back does not skip its destructor.
  std::vector<png_bytep> rows(image.height);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return fail(err.text);
  }
  set_output(png);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, kLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  for (std::uint32_t y = 0; y < image.height; ++y)
    rows[y] = const_cast<png_bytep>(image.rgb.data() + std::size_t{y} * image.width * 3);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return {};
}

struct ReadSource {
  const std::vector<std::uint8_t>* bytes;
  std::size_t at = 0;
};

// libpng expects exactly n bytes or an error. Comparing with the remainder avoids overflow in at +
// n: with 100 bytes and at = 90, a request for 12 fails because only 10 are left. png_error does
// not return, so the copy is not reached.
void read_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<ReadSource*>(png_get_io_ptr(png));
  if (src->bytes->size() - src->at < n) png_error(png, "unexpected end of file");
  std::memcpy(out, src->bytes->data() + src->at, n);
  src->at += n;
}

// libpng delivers the file in many pieces, so each is appended.
void write_bytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// With a null flush callback libpng would use its own, which treats the io pointer as a FILE*.
void flush_nothing(png_structp) {}

}  // namespace

Result<std::vector<std::uint8_t>> encode_png(const RgbImage& image) {
  std::vector<std::uint8_t> bytes;
  auto r = encode(image, [&bytes](png_structp png) { png_set_write_fn(png, &bytes, write_bytes, flush_nothing); });
  if (!r) return fail(r.error());
  return bytes;
}

// Success means the header was read, which copy_screenshot relies on when it then looks at byte 25
// of the same bytes.
Result<RgbImage> decode_png(const std::vector<std::uint8_t>& bytes) {
  // The length is tested first because the signature check reads 8 bytes. The reader still starts
  // at 0, so libpng reads the signature again itself.
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return fail("not a PNG file");
  PngError err;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, on_error, on_warning);
  if (!png) return fail("out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return fail("out of memory");
  }
  ReadSource src{&bytes};
  RgbImage image;
  // Everything with a destructor lives outside the jump's reach.
  std::vector<std::uint8_t> all;
  std::vector<png_bytep> rows;
  volatile bool unsupported = false;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return fail(err.text);
  }
  png_set_read_fn(png, &src, read_bytes);
  // Pictures larger than any screen are refused before memory is taken.
  png_set_user_limits(png, 16384, 16384);
  png_read_info(png, info);
  const int type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  // Palette, grey and 16-bit pictures end here. The result is only noted, so the structs are freed
  // by the common call below.
  if (depth != 8 || (type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGB_ALPHA)) {
    unsupported = true;
  } else {
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    const std::size_t channels = type == PNG_COLOR_TYPE_RGB ? 3 : 4;
    const std::size_t stride = png_get_rowbytes(png, info);
    // The alpha loop below steps through all rows as one packed block, so padding at a row's end
    // would shift the pixels.
    if (stride != image.width * channels) png_error(png, "unexpected row size");
    all.resize(stride * image.height);
    rows.resize(image.height);
    for (std::uint32_t y = 0; y < image.height; ++y) rows[y] = all.data() + y * stride;
    png_read_image(png, rows.data());
    if (channels == 3) {
      image.rgb = std::move(all);
    } else {
      image.rgb.resize(std::size_t{image.width} * image.height * 3);
      // Copies three of every four bytes: the pixel at i = 4 lands at o = 3. Alpha is dropped
      // without blending, so a transparent pixel shows its stored colour.
      for (std::size_t i = 0, o = 0; i < all.size(); i += 4, o += 3) {
        image.rgb[o] = all[i];
        image.rgb[o + 1] = all[i + 1];
        image.rgb[o + 2] = all[i + 2];
      }
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (unsupported) return fail(errors::unsupported);
  return image;
}

Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path, std::uint64_t max_bytes) {
  auto text = read_user_file(path, max_bytes);
  if (!text) return fail(text.error());
  return std::vector<std::uint8_t>(text->begin(), text->end());
}

Result<RgbImage> read_png(const std::filesystem::path& path) {
  // Limits the compressed file to 268,435,456 bytes; the picture's dimensions are limited
  // separately in decode_png.
  auto bytes = read_file_bytes(path, std::uint64_t{256} << 20);
  if (!bytes) return fail(bytes.error());
  return decode_png(*bytes);
}

}  // namespace morvi
