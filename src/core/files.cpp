/*
 * Replaces or creates files so that a reader sees the old content or the complete new one, never
 * half. Both public writers open a temporary file and hand it to fill_and_move, which writes,
 * syncs and closes it before moving it into place. The temporary path must be on the target's file
 * system, since a rename can't cross to another.
 */
#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace morvi {

// Error 2 reads "No such file or directory (os error 2)".
std::string os_error_text(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

std::string os_error_text(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return os_error_text(ec.value());
  return ec.message();
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

// One write may take only part: of 10 bytes with 4 taken, the last 6 go round again. A signal's
// EINTR just retries.
Result<void> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

namespace {

// Writes, sets the mode of, syncs and closes the temporary file, then puts
// it in place.
Result<void> fill_and_move(Fd& fd, const std::filesystem::path& temp, const std::filesystem::path& target,
                           std::string_view data, unsigned mode, bool replace) {
  auto written = [&]() -> Result<void> {
    if (!fd) return fail(os_error_text(errno));
    if (auto w = write_all(fd.get(), data); !w) return w;
    if (mode != 0600 && ::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) return fail(os_error_text(errno));
    if (::fsync(fd.get()) != 0) return fail(os_error_text(errno));
    // release gives up ownership first, so the destructor doesn't close the descriptor again.
    if (::close(fd.release()) != 0) return fail(os_error_text(errno));
    if (replace) {
      if (std::rename(temp.c_str(), target.c_str()) != 0) return fail(os_error_text(errno));
    } else if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
      // Folders that cannot rename without replacing can still link.
      if (errno != EINVAL && errno != ENOSYS) return fail(os_error_text(errno));
      // link also fails when the target exists, so nothing is replaced this way either.
      if (::link(temp.c_str(), target.c_str()) != 0) return fail(os_error_text(errno));
      ::unlink(temp.c_str());
    }
    return {};
  }();
  if (!written) {
    std::error_code ignored;
    // If temp names a folder, opening it failed; remove would delete that folder if it were empty.
    if (!std::filesystem::is_directory(temp, ignored)) std::filesystem::remove(temp, ignored);
    return written;
  }
  // Makes the rename itself durable. The new file is already in place and
  // readable, so a folder that cannot be synced does not undo it.
  Fd dir(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
  return {};
}

}  // namespace

Result<void> write_file_replacing(const std::filesystem::path& target, std::string_view data,
                                  const std::filesystem::path& temp, unsigned mode) {
  // O_TRUNC empties a leftover temporary file; O_NOFOLLOW refuses a symbolic link in its place.
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  return fill_and_move(fd, temp, target, data, mode, true);
}

Result<void> write_file_through_new_temp(const std::filesystem::path& target, std::string_view data,
                                         const std::filesystem::path& temp_prefix, bool replace, unsigned mode) {
  std::string name = temp_prefix.string() + "XXXXXX";
  // mkostemp writes the chosen letters over the X's, so name is the real path afterwards.
  Fd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd) return fail(os_error_text(errno));
  return fill_and_move(fd, name, target, data, mode, replace);
}

}  // namespace morvi
