/*
 * Names media files after their time and puts them in place so that a final name appears only with
 * its finished file. Bytes are first written to a temporary file, which then either replaces a
 * given name or takes the first free name built from the stamp. Both ways rename, so the temporary
 * file has to be on the target's file system. A failed write or replacement removes the temporary
 * file; a failed publish leaves it with the caller.
 */
#include "core/media_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "core/files.h"
#include "core/user_dirs.h"

namespace morvi {
namespace {

// Gives "stamp" for 1, then "stamp_2", "stamp_3" and so on.
std::string candidate(std::string_view stamp, unsigned n) {
  return n < 2 ? std::string(stamp) : std::string(stamp) + "_" + std::to_string(n);
}

// Only a snapshot: the name can be taken right after the answer, so publishing still relies on
// move_no_replace.
bool taken(const std::filesystem::path& p) {
  std::error_code ec;
  (void)std::filesystem::symlink_status(p, ec);  // a dangling link takes the name too
  return !ec;
}

// Moves `from` to `to` unless `to` exists: 0, EEXIST or another errno.
int move_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These three mean that the flag is not supported; other errors, EEXIST among them, go to the
  // caller. In the fallback the new name exists before the old one is removed, so the data is
  // never without a name.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // File systems without it: a hard link is just as exclusive.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

std::optional<std::filesystem::path> media_folder(std::string_view user_dir_name) {
  auto base = user_dir(user_dir_name);
  if (!base) return std::nullopt;
  return *base / "Morvi Overlay";
}

Result<std::filesystem::path> make_media_folder(std::string_view user_dir_name) {
  auto dir = media_folder(user_dir_name);
  if (!dir) return fail("unknown path");
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (ec) return fail(os_error_text(ec));
  return *dir;
}

// With no dot or slash allowed, a name can carry neither a path nor an extension. The length
// leaves room for a counter after the 19-character stamp.
bool is_valid_media_name(std::string_view name) {
  if (name.empty() || name.size() > 40) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '_'; });
}

// Works by position: "2024-05-01_13-07-09_2" gives "2024-05-01 13:07:09", dropping the counter. A
// shorter name comes back unchanged.
std::string media_taken(std::string_view name) {
  if (name.size() < 19) return std::string(name);
  std::string clock(name.substr(11, 8));
  std::replace(clock.begin(), clock.end(), '-', ':');
  return std::string(name.substr(0, 10)) + " " + clock;
}

bool is_media_temp_name(std::string_view name) { return is_random_temp_name(name, kMediaTempPrefix); }

std::string media_stamp(const std::tm& t) {
  char buf[64];
  // tm counts years from 1900 and months from 0. Zero padding makes the names sort by time.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d_%02d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  return buf;
}

std::string media_stamp_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return media_stamp(local);
}

// The name is not reserved, so another writer may still take it before the caller does.
std::string unique_media_name(const std::filesystem::path& dir, std::string_view stamp, std::string_view ext) {
  for (unsigned n = 1;; ++n) {
    std::string name = candidate(stamp, n);
    if (!taken(dir / (name + std::string(ext)))) return name;
  }
}

// mkostemp writes the chosen characters into `pattern`, which then is the file's real path. The
// caller owns the open descriptor and has to close it.
Result<TempFile> make_temp_file(const std::filesystem::path& dir) {
  std::string pattern = (dir / (std::string(kMediaTempPrefix) + "XXXXXX")).string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  ::fchmod(fd, 0644);
  return TempFile{pattern, fd};
}

Result<std::filesystem::path> write_media_temp(const std::filesystem::path& dir, std::string_view bytes) {
  auto temp = make_temp_file(dir);
  if (!temp) return fail(temp.error());
  Fd fd(temp->fd);
  auto written = write_all(fd.get(), bytes);
  // close() can report a late write error, so it is checked. release() comes first, or the
  // destructor would close the same number again.
  if (written && ::close(fd.release()) != 0) written = fail(os_error_text(errno));
  if (!written) {
    std::error_code ignored;
    std::filesystem::remove(temp->path, ignored);
    return fail(written.error());
  }
  return temp->path;
}

Result<void> replace_media_file(const std::filesystem::path& dir, const std::string& file, std::string_view bytes) {
  auto temp = write_media_temp(dir, bytes);
  if (!temp) return fail(temp.error());
  std::error_code ec;
  // Within one folder the rename swaps the file in one step, so readers see the old bytes or the
  // new ones.
  std::filesystem::rename(*temp, dir / file, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(*temp, ignored);
    return fail(os_error_text(ec));
  }
  return {};
}

Result<std::string> publish_media_file(const std::filesystem::path& temp, const std::filesystem::path& dir,
                                       std::string_view stamp, std::string_view ext) {
  for (unsigned n = 1;; ++n) {
    std::string name = candidate(stamp, n);
    const auto target = dir / (name + std::string(ext));
    if (taken(target)) continue;
    const int err = move_no_replace(temp, target);
    if (err == 0) return name;
    // EEXIST means that another writer took the name after the check above, so the next number is
    // tried.
    if (err != EEXIST) return fail(os_error_text(err));
  }
}

}  // namespace morvi
