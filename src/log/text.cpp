#include "log/text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace morvi {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_cont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid sequence at s[i], or 0 with `bad` set to the number of
// bytes that form the maximal invalid part to replace.
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto b = [&](std::size_t k) -> unsigned { return static_cast<unsigned char>(s[k]); };
  const unsigned c = b(i);
  if (c < 0x80) return 1;
  std::size_t need;
  unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c == 0xE0) {
    need = 2, lo = 0xA0;
  } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
    need = 2;
  } else if (c == 0xED) {
    need = 2, hi = 0x9F;
  } else if (c == 0xF0) {
    need = 3, lo = 0x90;
  } else if (c >= 0xF1 && c <= 0xF3) {
    need = 3;
  } else if (c == 0xF4) {
    need = 3, hi = 0x8F;
  } else {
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
      bad = k;
      return 0;
    }
  }
  return need + 1;
}

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Code point of a valid sequence of `len` bytes.
char32_t code_point(std::string_view s) {
  const auto u = [&](std::size_t k) -> char32_t { return static_cast<unsigned char>(s[k]); };
  switch (s.size()) {
    case 1: return u(0);
    case 2: return ((u(0) & 0x1F) << 6) | (u(1) & 0x3F);
    case 3: return ((u(0) & 0x0F) << 12) | ((u(1) & 0x3F) << 6) | (u(2) & 0x3F);
    default: return ((u(0) & 0x07) << 18) | ((u(1) & 0x3F) << 12) | ((u(2) & 0x3F) << 6) | (u(3) & 0x3F);
  }
}

template <typename T>
std::optional<T> read_unsigned(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  T v = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const T d = static_cast<T>(ch - '0');
    if (v > (std::numeric_limits<T>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view s) {
  std::string out;
  std::size_t run = 0, i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad = 0;
    const std::size_t len = sequence_at(s, i, bad);
    if (len) {
      i += len;
      continue;
    }
    if (out.empty()) out.reserve(s.size() + 16);
    out.append(s.substr(run, i - run));
    out.append(kReplacement);
    i += bad;
    run = i;
  }
  if (run == 0) return std::string(s);
  out.append(s.substr(run));
  return out;
}

std::string_view trim_unicode_space(std::string_view s) {
  while (!s.empty()) {
    std::size_t bad = 0;
    const std::size_t len = sequence_at(s, 0, bad);
    if (!len || !is_space(code_point(s.substr(0, len)))) break;
    s.remove_prefix(len);
  }
  while (!s.empty()) {
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && is_cont(static_cast<unsigned char>(s[start]))) --start;
    std::size_t bad = 0;
    const std::size_t len = sequence_at(s, start, bad);
    if (len != s.size() - start || !is_space(code_point(s.substr(start)))) break;
    s.remove_suffix(len);
  }
  return s;
}

std::optional<std::uint32_t> read_u32(std::string_view s) { return read_unsigned<std::uint32_t>(s); }
std::optional<std::uint64_t> read_u64(std::string_view s) { return read_unsigned<std::uint64_t>(s); }

std::optional<float> read_f32(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // from_chars takes no sign of its own here, and would take "nan(...)" and
  // hexadecimal forms, which are not decimal text.
  if (s.empty() || s.front() == '+' || s.front() == '-' || s.find('(') != std::string_view::npos) return std::nullopt;
  float v = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (ptr != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too large becomes infinity, too small zero. Beyond double's range too,
    // only the exponent's sign can tell which.
    double d = 0;
    const auto wide = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
    const bool tiny = wide.ec == std::errc() ? std::fabs(d) < 1.0
                                             : s.find("e-") != std::string_view::npos || s.find("E-") != std::string_view::npos;
    v = tiny ? 0.0f : std::numeric_limits<float>::infinity();
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

}  // namespace morvi
