#pragma once
// Small file helpers shared by everything that keeps the player's files.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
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
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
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
// `Existing::keep` an existing target is kept and the error is EEXIST's
// text (os_error_text(EEXIST)), even when the target appeared meanwhile.
// The new file gets `mode`.
enum class Existing { replace, keep };
Result<void> write_file_through_new_temp(const std::filesystem::path& target, std::string_view data,
                                         const std::filesystem::path& temp_prefix, Existing existing,
                                         unsigned mode = 0600);

// Files the program opens because of a name in a folder the player (or any
// program of theirs) can write: screenshots, clips, sidecars, filters,
// documents. Such a name may be a link to a secret elsewhere, a FIFO that
// never answers, a device without end or a file of many gigabytes. They are
// taken only as regular files, never through a link on the last step, and
// opened without blocking. Refused, they answer errors::file_is_link,
// file_not_regular or file_too_large (core/errors.h), which the pages translate.

// The program's small settings files (hotkeys.json, replay.json) are far
// below this.
inline constexpr std::uint64_t kMaxSettingsFileBytes = std::uint64_t{1} << 20;

// Whether the last step of a name may be a link. The player's folders take
// none (a link there may lead to a secret elsewhere); a file of the
// desktop's own, which many keep as a link into their dotfiles
// (user-dirs.dirs), follows it. Either way only a regular file is read.
enum class Links { refuse, follow };

// What the folder listing can tell of an entry without opening it: its size
// when it is a regular file of at most `max_bytes`, else one of the texts
// above (a folder: os_error_text(EISDIR); else the system's error text).
Result<std::uint64_t> user_file_size(const std::filesystem::path& path, std::uint64_t max_bytes,
                                     Links links = Links::refuse);

// Opens a regular file of at most `max_bytes` for reading, as above. A name
// that is missing gives os_error_text(ENOENT).
Result<Fd> open_user_file(const std::filesystem::path& path, std::uint64_t max_bytes, Links links = Links::refuse);

// The whole file, opened as open_user_file does; a file that grows past
// `max_bytes` while it is read is refused as well.
Result<std::string> read_user_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                   Links links = Links::refuse);

// The first `limit` bytes of a regular file of any size (all of a shorter
// one), opened as open_user_file does: for a mark at the top of a file, or
// a file whose tail is of no use.
Result<std::string> read_user_file_head(const std::filesystem::path& path, std::size_t limit,
                                        Links links = Links::refuse);

// Creates `dir` (not its parents) with mode 0700, or takes an existing one
// when it is a real folder (no link) of this user, and makes it 0700.
Result<void> make_private_folder(const std::filesystem::path& dir);

// The program's own private folder for sockets and passing files:
// $XDG_RUNTIME_DIR/MorviOverlay, else the same under the user's cache
// folder; nothing when neither can be determined. Not created here.
std::optional<std::filesystem::path> private_runtime_dir();

// Removes the temporary files an interrupted write of ours left in `dir`:
// the regular files (never links or folders) right in it whose names
// `is_ours` accepts and that were last written before `before` (so that a
// write under way now is left alone). The number removed.
std::size_t remove_leftover_temps(const std::filesystem::path& dir,
                                  const std::function<bool(std::string_view)>& is_ours, std::time_t before);

// The name write_file_through_new_temp and mkstemp give: `prefix` followed
// by exactly six letters or digits.
bool is_random_temp_name(std::string_view name, std::string_view prefix);

}  // namespace morvi
