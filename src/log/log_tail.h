#pragma once
// Following Client.txt: every poll reads what was appended since the last
// one and hands on the complete lines; polls come when the game writes.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "log/log_parser.h"

struct stat;

namespace morvi {

class App;

inline constexpr std::uint64_t kCatchUpBytes = 4u * 1024 * 1024;
// The longest unfinished line kept while waiting for its line feed; a longer
// one is dropped up to its line feed, so a file that never ends a line
// cannot fill the memory.
inline constexpr std::size_t kMaxPendingLine = 1024 * 1024;
// The shortest time between two reads of a log being written.
inline constexpr std::chrono::milliseconds kTailInterval{400};
// With the log's folder watched: the longest time without a look.
inline constexpr std::chrono::milliseconds kQuietLook{60'000};
// Without a watch: how often watching the folder is tried again.
inline constexpr std::chrono::milliseconds kWatchRetry{10'000};
// Growth is read in steps of this size, each handed on before the next, so
// a huge jump costs no more memory than a long line does.
inline constexpr std::size_t kReadStep = 256 * 1024;

// Receives a run of complete lines (ending with a line feed) and whether
// they are new.
using ChunkSink = std::function<void(std::string_view bytes, Lines lines)>;

class LogTail {
 public:
  explicit LogTail(std::filesystem::path path) : path_(std::move(path)) {}

  // One look at the file: opened, read from `position` to the size it had
  // when opened, closed. Another file in the log's place (by device and
  // inode), or a shorter one, is read from its start.
  void poll(const ChunkSink& sink);

  std::uint64_t position() const { return position_; }
  const std::filesystem::path& path() const { return path_; }
  std::size_t pending_size() const { return pending_.size(); }
  bool live() const { return live_; }

 private:
  void hand_on(std::size_t old_size, const ChunkSink& sink);
  // The file read so far, by device and inode.
  bool is_known(const struct stat& st) const;
  void start_over();

  std::filesystem::path path_;
  bool known_file_ = false;
  std::uint64_t device_ = 0, inode_ = 0;
  std::uint64_t position_ = 0;
  std::string pending_;
  bool first_pass_ = true;
  bool live_ = false;
  bool dropping_ = false;  // inside an overlong line, until its line feed
};

// Reads the log when its folder tells of a change (at most every
// kTailInterval, and at least every kQuietLook), or every kTailInterval
// where the folder cannot be watched, while keep_going() answers true and
// no stop is asked (which also ends its waits).
void follow_log(LogTail& tail, const ChunkSink& sink, const std::function<bool()>& keep_going,
                const std::stop_token& stop = {});

// The log tail thread's body: follows `path` until stopped and feeds the
// game state and log events.
void tail_client_log(App& app, std::filesystem::path path, const std::stop_token& stop);

}  // namespace morvi
