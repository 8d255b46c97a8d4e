#pragma once
// Files as a test sets them up and looks at them afterwards.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/files.h"

namespace morvi::test {

// The whole file as it stands; "" when there is none to read there.
inline std::string file_text(const std::filesystem::path& p) {
  return read_user_file(p, std::uint64_t{1} << 30).value_or("");
}

// A fresh folder of its own under the system's temporary folder, removed
// with everything in it afterwards.
class TempDir {
 public:
  explicit TempDir(std::string_view what = "morvi-test") {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(what) + "-XXXXXX")).string();
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace morvi::test
