/*
 * Turns UTF-8 bytes into scalar values one at a time, and uses that single decoder both to convert
 * a whole text and to test for white space at its ends. Each decoding step moves forward by at
 * least one byte, so the loops end on malformed input too; bad bytes become U+FFFD, which does not
 * count as white space. Trimming returns a view into the caller's text, which must outlive the
 * result.
 */
#include "hotkeys/text.h"

namespace morvi {

namespace {

// Decodes one scalar value at `i`, advancing past it; invalid input yields
// U+FFFD and consumes one byte.
char32_t next_scalar(std::string_view s, std::size_t& i) {
  // The caller keeps `i` below the size, as this byte is read unchecked. The unsigned cast matters
  // where char is signed: bytes from 0x80 up would turn negative.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t c = 0;
  // The smallest value that needs this many bytes: C0 80 decodes to 0, below 0x80, and is refused
  // as an overlong form.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  // A sequence cut off by the end of the text must not be read past it.
  if (i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return c;
}

}  // namespace

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  // A scalar value takes at least one byte, so the byte count is enough room.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) out.push_back(next_scalar(text, i));
  return out;
}

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_white_space(std::string_view text) {
  // Scalar values at the start.
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white_space(next_scalar(text, next))) break;
    begin = next;
  }
  // At the end: find the start of the last scalar value and test it.
  std::size_t end = text.size();
  while (end > begin) {
    // Steps back over continuation bytes to the lead byte, four bytes from the end at most: for E3
    // 80 80 (U+3000) from the last 80 to E3.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    std::size_t probe = start;
    const char32_t c = next_scalar(text, probe);
    // The decoded value has to end exactly at `end`. In 20 80 the space at 20 stops one byte
    // short, so the stray 80 is kept and trimming stops.
    if (probe != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace morvi
