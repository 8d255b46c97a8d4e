#include "log/text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace morvi {

namespace {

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
    const bool tiny = wide.ec == std::errc()
                          ? std::fabs(d) < 1.0
                          : s.find("e-") != std::string_view::npos || s.find("E-") != std::string_view::npos;
    v = tiny ? 0.0f : std::numeric_limits<float>::infinity();
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

}  // namespace morvi
