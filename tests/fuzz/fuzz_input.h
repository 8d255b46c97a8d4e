#pragma once
// What every fuzz driver shares: the input as text, cut into parts where a
// driver feeds several fields at once.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace morvi::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at each line feed; at most `parts` pieces, the last one
// keeping the rest.
inline std::vector<std::string_view> lines(std::string_view s, std::size_t parts) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < parts) {
    const auto at = s.find('\n');
    if (at == std::string_view::npos) break;
    out.push_back(s.substr(0, at));
    s.remove_prefix(at + 1);
  }
  out.push_back(s);
  return out;
}

}  // namespace morvi::fuzz
