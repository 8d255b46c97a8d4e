/*
 * Gives a test its own directory, named from a caller's word, the process id and the running
 * test's name; the constructor makes it and the destructor deletes it with its contents.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace morvi::test {

class TempFolder {
 public:
  explicit TempFolder(const std::string& what) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            (what + "-" + std::to_string(::getpid()) + "-" + (info ? info->name() : "x"));
    // Two live objects with the same word in one test share a path, so the second would wipe the
    // first's files.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace morvi::test
