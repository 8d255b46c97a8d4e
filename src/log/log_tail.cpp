#include "log/log_tail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/files.h"
#include "core/jobs.h"
#include "log/log_parser.h"
#include "platform/folder_watch.h"

namespace morvi {

void LogTail::start_over() {
  pending_.clear();
  dropping_ = false;
  position_ = 0;
}

bool LogTail::is_known(const struct stat& st) const {
  return known_file_ && device_ == st.st_dev && inode_ == st.st_ino;
}

void LogTail::poll(const ChunkSink& sink) {
  // Most polls find the file as it was: one look at its size and identity
  // tells so without opening it.
  if (!first_pass_) {
    struct stat now {};
    if (::stat(path_.c_str(), &now) == 0 && S_ISREG(now.st_mode) && is_known(now) &&
        static_cast<std::uint64_t>(now.st_size) == position_)
      return;
  }
  // Non-blocking so that a FIFO put in the log's place cannot hang the
  // thread in open(); for regular files it changes nothing.
  Fd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  // Once the log's place is empty or holds no log file, the file known so
  // far is gone: whatever comes next is new, even when it is given the
  // freed inode number again.
  if (!fd) {
    if (errno == ENOENT) known_file_ = false;
    return;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return;
  if (!S_ISREG(st.st_mode)) {  // not a log file: as if it could not be opened
    known_file_ = false;
    return;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const bool same_file = is_known(st);
  if (first_pass_) {
    position_ = size > kCatchUpBytes ? size - kCatchUpBytes : 0;
  } else if (!same_file || size < position_) {
    // Rotated, replaced or cut: the new file's lines are all new.
    start_over();
  }
  known_file_ = true;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  // Up to the size seen now; what is written meanwhile waits for the next
  // poll. Each step is handed on before the next one is read.
  while (position_ < size) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - position_, kReadStep));
    const std::size_t old_size = pending_.size();
    pending_.resize(old_size + want);
    ssize_t n;
    do {
      n = ::pread(fd.get(), pending_.data() + old_size, want, static_cast<off_t>(position_));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      pending_.resize(old_size);
      break;
    }
    pending_.resize(old_size + static_cast<std::size_t>(n));
    position_ += static_cast<std::uint64_t>(n);
    hand_on(old_size, sink);
  }
  first_pass_ = false;
  live_ = true;
}

void LogTail::hand_on(std::size_t old_size, const ChunkSink& sink) {
  // What was pending before holds no line feed: look only at the new bytes.
  const void* hit = ::memrchr(pending_.data() + old_size, '\n', pending_.size() - old_size);
  if (hit) {
    const std::size_t last = static_cast<const char*>(hit) - pending_.data();
    std::size_t start = 0;
    if (dropping_) {
      start = pending_.find('\n', old_size) + 1;
      dropping_ = false;
    }
    if (start <= last)
      sink(std::string_view(pending_).substr(start, last + 1 - start), live_ ? Lines::live : Lines::catch_up);
    pending_.erase(0, last + 1);
  }
  if (dropping_) {
    pending_.clear();
  } else if (pending_.size() > kMaxPendingLine) {
    pending_.clear();
    dropping_ = true;
  }
  // The catch-up read leaves a large buffer behind; keep only what is used.
  if (pending_.capacity() > 2 * kMaxPendingLine) pending_.shrink_to_fit();
}

void follow_log(LogTail& tail, const ChunkSink& sink, const std::function<bool()>& keep_going,
                const std::stop_token& stop) {
  using Clock = std::chrono::steady_clock;
  std::mutex watch_mutex;
  std::unique_ptr<FolderWatch> watch = watch_folder(tail.path().parent_path());
  // A stop wakes the folder's wait; the sleeps below wake by themselves.
  std::stop_callback wake(stop, [&] {
    std::lock_guard lock(watch_mutex);
    if (watch) watch->interrupt();
  });
  const auto set_watch = [&](std::unique_ptr<FolderWatch> w) {
    std::lock_guard lock(watch_mutex);
    watch = std::move(w);
    if (watch && stop.stop_requested()) watch->interrupt();
  };
  Clock::time_point retry_watch = Clock::now() + kWatchRetry;
  while (!stop.stop_requested() && keep_going()) {
    const auto polled = Clock::now();
    tail.poll(sink);
    if (watch && !watch->ended()) {
      // A quiet log wakes nothing; the look after kQuietLook catches what a
      // watch cannot tell (a folder on a file system that sends no notices).
      (void)watch->wait(kQuietLook);
    } else {
      // The folder is not there (yet), or cannot be watched: a look on the
      // timer, and now and then another try at watching it.
      set_watch(nullptr);
      if (!sleep_unless_stopped(stop, kTailInterval)) break;
      if (Clock::now() >= retry_watch) {
        set_watch(watch_folder(tail.path().parent_path()));
        retry_watch = Clock::now() + kWatchRetry;
      }
    }
    // A burst of writes is read at most once every kTailInterval.
    if (!sleep_unless_stopped(stop, polled + kTailInterval - Clock::now())) break;
  }
}

void tail_client_log(App& app, std::filesystem::path path, const std::stop_token& stop) {
  LogTail tail(std::move(path));
  follow_log(
      tail, [&app](std::string_view bytes, Lines lines) { parse_log_chunk(app, bytes, lines); }, [] { return true; },
      stop);
}

}  // namespace morvi
