#pragma once
// Small file helpers shared by everything that keeps the player's files.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/result.h"

namespace morvi {

// "Not a directory (os error 20)": the text the pages show for a failed
// file operation.
std::string os_error_text(int err);
std::string os_error_text(const std::error_code& ec);

// Closes the descriptor when it goes out of scope, unless released.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd();
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Writes all of `data` to the descriptor, going on after short writes.
Result<void> write_all(int fd, std::string_view data);

// Replaces `target` with `data` through `temp` (a name in the same folder):
// the temporary file is complete and on the disk before the rename, so a
// crash or a full disk leaves either the old file or the new one, never half
// of one. A failure leaves the old file as it was. The new file gets `mode`.
Result<void> write_file_replacing(const std::filesystem::path& target, std::string_view data,
                                  const std::filesystem::path& temp, unsigned mode = 0600);

// Like write_file_replacing, for files that several writers may make at
// once: the temporary file is `temp_prefix` followed by six random
// characters, created exclusively, so no two writers share it. With
// `replace` false an existing target is kept and the error is EEXIST's text
// (os_error_text(EEXIST)), even when the target appeared meanwhile. The new
// file gets `mode`.
Result<void> write_file_through_new_temp(const std::filesystem::path& target, std::string_view data,
                                         const std::filesystem::path& temp_prefix, bool replace,
                                         unsigned mode = 0600);

}  // namespace morvi
