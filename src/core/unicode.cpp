/*
 * Everything here rests on one strict decoder step, which either measures the well-formed UTF-8
 * sequence at a position or says how many bytes to give up on. The walk repeats that step over a
 * text and hands each piece to callbacks, and the decoding functions differ only in what they do
 * with an invalid piece: replace it or stop. Validation and trimming call the step directly, the
 * first with a shortcut for ASCII and the second from both ends.
 */
#include "core/unicode.h"

#include <cstdint>
#include <cstring>

namespace morvi {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_cont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid sequence at s[i], or 0 with `bad` set to the number of
// bytes that form the maximal invalid part to replace.
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t& bad) {
  // Through unsigned char, since a plain char may be signed and bytes from 0x80 up would turn into
  // huge values.
  const auto b = [&](std::size_t k) -> unsigned { return static_cast<unsigned char>(s[k]); };
  const unsigned c = b(i);
  if (c < 0x80) return 1;
  std::size_t need;
  unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c == 0xE0) {
    // A lower second byte would spell a value below U+0800, which has a shorter form.
    need = 2, lo = 0xA0;
  } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
    need = 2;
  } else if (c == 0xED) {
    // Stops at U+D7FF, which keeps out the surrogates U+D800 to U+DFFF.
    need = 2, hi = 0x9F;
  } else if (c == 0xF0) {
    need = 3, lo = 0x90;
  } else if (c >= 0xF1 && c <= 0xF3) {
    need = 3;
  } else if (c == 0xF4) {
    // Stops at U+10FFFF, the last code point.
    need = 3, hi = 0x8F;
  } else {
    // A stray continuation byte, C0, C1 or F5 and above can't begin a sequence, so it is given up
    // alone.
    bad = 1;
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) {
      bad = k;
      return 0;
    }
    const unsigned n = b(i + k);
    const bool ok = k == 1 ? (n >= lo && n <= hi) : is_cont(static_cast<unsigned char>(n));
    if (!ok) {
      // The byte that failed is not counted, as it may begin a sequence of its own: in E2 82 41
      // two bytes are bad and the 'A' is read next.
      bad = k;
      return 0;
    }
  }
  return need + 1;
}

// Code point of a valid sequence of `len` bytes.
char32_t code_point(std::string_view s) {
  const auto u = [&](std::size_t k) -> char32_t { return static_cast<unsigned char>(s[k]); };
  // The length alone picks the layout, so the view must be exactly one sequence that sequence_at
  // accepted. E2 82 AC gives 0x2000 | 0x80 | 0x2C, which is U+20AC.
  switch (s.size()) {
    case 1:
      return u(0);
    case 2:
      return ((u(0) & 0x1F) << 6) | (u(1) & 0x3F);
    case 3:
      return ((u(0) & 0x0F) << 12) | ((u(1) & 0x3F) << 6) | (u(2) & 0x3F);
    default:
      return ((u(0) & 0x07) << 18) | ((u(1) & 0x3F) << 12) | ((u(2) & 0x3F) << 6) | (u(3) & 0x3F);
  }
}

// Walks the text: `valid(code_point, bytes)` for each scalar value,
// `invalid(bytes)` for each maximal invalid part. Stops when a callback
// answers false.
template <typename Valid, typename Invalid>
void walk(std::string_view s, Valid valid, Invalid invalid) {
  // Both lengths are at least 1 when used, so each round moves forward.
  for (std::size_t i = 0; i < s.size();) {
    std::size_t bad = 0;
    const std::size_t len = sequence_at(s, i, bad);
    if (len) {
      if (!valid(code_point(s.substr(i, len)), s.substr(i, len))) return;
      i += len;
    } else {
      if (!invalid(s.substr(i, bad))) return;
      i += bad;
    }
  }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    // Runs of ASCII, the bulk of any log or document, eight bytes a step.
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, bytes.data() + i, 8);
      // The mask tests the top bit of all eight bytes at once; a set one leaves the block to the
      // checks below, one sequence at a time.
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    // The ASCII run may end exactly at the end of the text, and sequence_at reads its first byte
    // without a bounds check.
    if (i >= n) break;
    std::size_t bad = 0;
    const std::size_t len = sequence_at(bytes, i, bad);
    if (!len) return false;
    i += len;
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  walk(
      bytes,
      [&](char32_t, std::string_view seq) {
        out.append(seq);
        return true;
      },
      [&](std::string_view) {
        out.append(kReplacement);
        return true;
      });
  return out;
}

std::optional<std::u32string> decode_utf8(std::string_view bytes) {
  std::u32string out;
  // A sequence yields one scalar from one or more bytes, so the byte count is always room enough.
  out.reserve(bytes.size());
  bool ok = true;
  walk(
      bytes,
      [&](char32_t c, std::string_view) {
        out.push_back(c);
        // The assignment is also the callback's answer, so the walk stops at the first invalid
        // part.
        return true;
      },
      [&](std::string_view) { return ok = false; });
  if (!ok) return std::nullopt;
  return out;
}

std::u32string to_scalars(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  walk(
      bytes,
      [&](char32_t c, std::string_view) {
        out.push_back(c);
        return true;
      },
      [&](std::string_view) {
        out.push_back(0xFFFD);
        return true;
      });
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The result is a view into the caller's bytes. Invalid bytes are not white space, so trimming
// stops at them.
std::string_view trim_white_space(std::string_view s) {
  while (!s.empty()) {
    std::size_t bad = 0;
    const std::size_t len = sequence_at(s, 0, bad);
    if (!len || !is_white_space(code_point(s.substr(0, len)))) break;
    s.remove_prefix(len);
  }
  while (!s.empty()) {
    // Steps back over at most three continuation bytes to find where the last character begins:
    // for "a" C2 A0 it goes from A0 to C2, and the two bytes are cut as U+00A0.
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && is_cont(static_cast<unsigned char>(s[start]))) --start;
    std::size_t bad = 0;
    const std::size_t len = sequence_at(s, start, bad);
    // The sequence has to reach the very end. In C3 A9 80 it is two bytes long where three remain,
    // so the stray 80 stays.
    if (len != s.size() - start || !is_white_space(code_point(s.substr(start)))) break;
    s.remove_suffix(len);
  }
  return s;
}

}  // namespace morvi
