/*
 * Reads and writes files whose names may be links, devices or files still growing, and looks after
 * the private folders and temporary files around them. Reads go through open_user_file, which
 * checks the entry by name and again by descriptor, then through a bounded loop. Both writers open
 * a temporary file their own way and hand it to fill_and_move, which syncs it before it takes the
 * target's name.
 */
#include "core/files.h"
#include "core/errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace morvi {

// ENOENT, for example, gives "No such file or directory (os error 2)" on Linux. DataFile compares
// these texts to recognise an error, so a change of wording must stay in this one function.
std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

std::string os_error_text(const std::error_code& ec) {
  // In these two categories the value is an errno number, so both overloads give the same text for
  // the same error.
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return os_error_text(ec.value());
  return ec.message();
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
  // Without this test a self-assignment would close the descriptor and then keep its dead number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

namespace {

// The refusal for an entry of this kind and size, if any.
std::optional<std::string> refusal(const struct stat& st, std::uint64_t max_bytes) {
  // Only lstat can report a link; after stat or fstat this test never matches, and the file behind
  // the link is judged instead.
  if (S_ISLNK(st.st_mode)) return std::string(errors::file_is_link);
  if (S_ISDIR(st.st_mode)) return os_error_text(EISDIR);
  if (!S_ISREG(st.st_mode)) return std::string(errors::file_not_regular);
  // A file of exactly max_bytes passes.
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return std::string(errors::file_too_large);
  return std::nullopt;
}

}  // namespace

Result<std::uint64_t> user_file_size(const std::filesystem::path& path, std::uint64_t max_bytes, Links links) {
  struct stat st {};
  const int got = links == Links::follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (got != 0) return fail(os_error_text(errno));
  if (auto why = refusal(st, max_bytes)) return fail(std::move(*why));
  return static_cast<std::uint64_t>(st.st_size);
}

Result<Fd> open_user_file(const std::filesystem::path& path, std::uint64_t max_bytes, Links links) {
  // Looked at first, so that a device is never opened at all; the open
  // below checks again, since the name can change in between.
  if (auto size = user_file_size(path, max_bytes, links); !size) return fail(size.error());
  const int no_link = links == Links::follow ? 0 : O_NOFOLLOW;
  // O_NONBLOCK keeps the open from waiting if a FIFO has taken the name since the check, and
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | no_link | O_NONBLOCK | O_NOCTTY));
  // With O_NOFOLLOW, ELOOP is how open reports a link as the last part of the path, so it gets the
  // same code as the check by name.
  if (!fd) return fail(errno == ELOOP && no_link ? std::string(errors::file_is_link) : os_error_text(errno));
  struct stat st {};
  // Asks the descriptor, not the name, so the answer is about the very file that will be read.
  if (::fstat(fd.get(), &st) != 0) return fail(os_error_text(errno));
  if (auto why = refusal(st, max_bytes)) return fail(std::move(*why));
  // Reads of a regular file never wait for a writer; clear the flag anyway
  // so that the descriptor behaves as a plain one for whoever reads it.
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

namespace {

// At most `limit` bytes from the descriptor, fewer at the end of the file.
Result<std::string> read_up_to(int fd, std::size_t limit) {
  struct stat st {};
  std::string out;
  // The size only saves reallocations; the loop below goes by what read returns, so a file that
  // shrank or grew is still read correctly.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(std::min(static_cast<std::size_t>(st.st_size), limit));
  char buf[64 * 1024];
  while (out.size() < limit) {
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - out.size()));
    if (n < 0) {
      // A signal interrupted the call before any byte was read, so it is simply repeated.
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace

Result<std::string> read_user_file(const std::filesystem::path& path, std::uint64_t max_bytes, Links links) {
  auto fd = open_user_file(path, max_bytes, links);
  if (!fd) return fail(fd.error());
  // One byte past the bound tells a file that grew while it was read.
  const std::uint64_t cap = std::min<std::uint64_t>(max_bytes, std::numeric_limits<std::size_t>::max() - 1);
  // With max_bytes 10, up to 11 bytes are read: 11 are refused below, 10 are accepted. The cap
  // stays one under the largest size_t so that this + 1 cannot wrap to 0.
  auto text = read_up_to(fd->get(), static_cast<std::size_t>(cap) + 1);
  if (text && text->size() > max_bytes) return fail(std::string(errors::file_too_large));
  return text;
}

Result<std::string> read_user_file_head(const std::filesystem::path& path, std::size_t limit, Links links) {
  // The largest bound turns the size refusal off: a long file is cut at `limit` rather than
  // refused, while links and special files still are.
  auto fd = open_user_file(path, std::numeric_limits<std::uint64_t>::max(), links);
  if (!fd) return fail(fd.error());
  return read_up_to(fd->get(), limit);
}

Result<void> make_private_folder(const std::filesystem::path& dir) {
  // An existing entry is no error yet; the checks below decide whether it can serve.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail("I/O error: " + dir.string() + ": " + os_error_text(errno));
  struct stat st {};
  // lstat, so that a link to a folder is seen as a link and not as the folder it leads to.
  if (::lstat(dir.c_str(), &st) != 0) return fail("I/O error: " + dir.string() + ": " + os_error_text(errno));
  if (S_ISLNK(st.st_mode)) return fail("I/O error: " + dir.string() + " is a symbolic link");
  if (!S_ISDIR(st.st_mode)) return fail("I/O error: " + dir.string() + " is not a folder");
  if (st.st_uid != ::getuid()) return fail("I/O error: " + dir.string() + " belongs to another user");
  // A folder that was already there may be open to others, so its mode is narrowed to the owner.
  if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0)
    return fail("I/O error: " + dir.string() + ": " + os_error_text(errno));
  return {};
}

std::optional<std::filesystem::path> private_runtime_dir() {
  // A relative or empty value is passed over, and the next variable is tried.
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/')
    return std::filesystem::path(run) / "MorviOverlay";
  std::filesystem::path cache;
  if (const char* c = std::getenv("XDG_CACHE_HOME"); c && *c == '/') {
    cache = c;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    cache = std::filesystem::path(home) / ".cache";
  } else {
    return std::nullopt;
  }
  return cache / "MorviOverlay";
}

bool is_random_temp_name(std::string_view name, std::string_view prefix) {
  // The six characters are those mkostemp puts in place of XXXXXX: after the prefix ".a-" a name
  // must be exactly 9 long.
  if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size()))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

std::size_t remove_leftover_temps(const std::filesystem::path& dir,
                                  const std::function<bool(std::string_view)>& is_ours, std::time_t before) {
  std::size_t removed = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return 0;
  for (const auto end = std::filesystem::directory_iterator(); it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (!is_ours(name)) continue;
    struct stat st {};
    // Files changed at or after `before` stay, since a write may still be using them; so does
    // anything but a regular file.
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_mtime >= before) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

Result<void> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    // write may take only part of the data, so the rest goes round again.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

namespace {

// Writes, sets the mode of, syncs and closes the temporary file, then puts
// it in place.
Result<void> fill_and_move(Fd& fd, const std::filesystem::path& temp, const std::filesystem::path& target,
                           std::string_view data, unsigned mode, Existing existing) {
  // The steps sit in a lambda so that a failure at any of them reaches the one clean-up below.
  auto written = [&]() -> Result<void> {
    // Must come first: errno still holds the reason the caller's open failed.
    if (!fd) return fail(os_error_text(errno));
    if (auto w = write_all(fd.get(), data); !w) return w;
    // fchmod is not cut by the umask, so the file gets exactly this mode.
    if (mode != 0600 && ::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) return fail(os_error_text(errno));
    // Synced before the rename; otherwise a crash could leave the target's name on a file whose
    // data never reached the disk.
    if (::fsync(fd.get()) != 0) return fail(os_error_text(errno));
    // Released first, so the destructor cannot close the number a second time after it may have
    // been reused.
    if (::close(fd.release()) != 0) return fail(os_error_text(errno));
    if (existing == Existing::replace) {
      if (std::rename(temp.c_str(), target.c_str()) != 0) return fail(os_error_text(errno));
    } else if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
      // Folders that cannot rename without replacing can still link.
      if (errno != EINVAL && errno != ENOSYS) return fail(os_error_text(errno));
      // link also fails with EEXIST when the target exists, so Existing::keep holds here too, and
      // DataFile::keep_aside can go on to its next name.
      if (::link(temp.c_str(), target.c_str()) != 0) return fail(os_error_text(errno));
      ::unlink(temp.c_str());
    }
    return {};
  }();
  if (!written) {
    std::error_code ignored;
    // remove would delete an empty folder as well, so a folder standing at the temporary name is
    // left alone.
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
  // The name is fixed, so a file left by an earlier run is emptied and used again; a link there
  // makes the open fail.
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  return fill_and_move(fd, temp, target, data, mode, Existing::replace);
}

Result<void> write_file_through_new_temp(const std::filesystem::path& target, std::string_view data,
                                         const std::filesystem::path& temp_prefix, Existing existing, unsigned mode) {
  std::string name = temp_prefix.string() + "XXXXXX";
  // mkostemp writes the chosen letters into `name` itself, which is then the real path to move. It
  // creates a new file, never opening an existing one.
  Fd fd(::mkostemp(name.data(), O_CLOEXEC));
  // Returns before fill_and_move because no file was made and there is nothing to clean up.
  if (!fd) return fail(os_error_text(errno));
  return fill_and_move(fd, name, target, data, mode, existing);
}

}  // namespace morvi
