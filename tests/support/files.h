#pragma once
// Files as a test looks at them afterwards.
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/files.h"

namespace morvi::test {

// The whole file as it stands; "" when there is none to read there.
inline std::string file_text(const std::filesystem::path& p) {
  return read_user_file(p, std::uint64_t{1} << 30).value_or("");
}

}  // namespace morvi::test
