/*
 * Keeps the list of replay segments and their files in step, deleting old ones by count or on
 * request. Deletion passes over segments still being written and is skipped when saves_in_progress
 * is non-zero. Delayed deletion runs on one thread, which sleeps until the time in purge_at_. That
 * schedule has its own lock, purge_mutex_, separate from the list's mutex, so asking for a purge
 * need not wait for files to be removed.
 */
#include "replay/segments.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/files.h"

namespace morvi {

namespace fs = std::filesystem;

SegmentBuffer::SegmentBuffer(std::function<Result<fs::path>()> dir_resolver) : resolve_dir_(std::move(dir_resolver)) {}

Result<fs::path> SegmentBuffer::dir_for_new_segment() {
  auto dir = resolve_dir_();
  if (!dir) return dir;
  // Reached only once the folder is known, so a failed lookup does not use up the single cleaning.
  // A second cleaning would delete this buffer's own segments.
  std::call_once(cleaned_, [&] {
    // Segments of earlier runs. Only a real folder of our own is emptied;
    // anything else is refused below.
    struct stat st {};
    // lstat does not follow a link, so a symbolic link fails S_ISDIR and its target is left alone.
    if (::lstat(dir->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
      std::error_code ignored;
      fs::remove_all(*dir, ignored);
    }
  });
  if (auto made = make_private_dir(*dir); !made) return fail(made.error());
  return dir;
}

void SegmentBuffer::purge() {
  if (saves_in_progress.load() != 0) return;
  std::lock_guard lock(mutex);
  std::deque<Segment> kept;
  for (auto& s : segments) {
    if (s.finished->load()) {
      std::error_code ignored;
      fs::remove(s.path, ignored);
    } else {
      kept.push_back(std::move(s));
    }
  }
  segments = std::move(kept);
}

SegmentBuffer::~SegmentBuffer() { finish_purges(); }

void SegmentBuffer::finish_purges() {
  {
    std::lock_guard lock(purge_mutex_);
    stopping_ = true;
  }
  purge_wake_.notify_all();
  // Joined with purge_mutex_ released, because run_purges must take it again to see stopping_.
  // After the join no other thread touches purge_at_.
  if (purger_.joinable()) purger_.join();
  // Replay was turned off: its segments go now rather than outlive the
  // buffer.
  if (purge_at_) purge();
  purge_at_.reset();
}

void SegmentBuffer::purge_later() {
  std::lock_guard lock(purge_mutex_);
  if (stopping_) return;
  // Each call moves the deadline: calls at 0 and 300 ms give one purge at about 800 ms.
  purge_at_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  if (!purger_.joinable()) purger_ = std::thread([this] { run_purges(); });
  purge_wake_.notify_all();
}

void SegmentBuffer::run_purges() {
  std::unique_lock lock(purge_mutex_);
  while (!stopping_) {
    if (!purge_at_) {
      purge_wake_.wait(lock);
    } else if (std::chrono::steady_clock::now() < *purge_at_) {
      purge_wake_.wait_until(lock, *purge_at_);
    } else {
      // Cleared before the lock is released, so a purge_later arriving during the purge sets a new
      // deadline that survives.
      purge_at_.reset();
      lock.unlock();
      purge();
      lock.lock();
    }
  }
}

void SegmentBuffer::retain(std::uint32_t seconds) {
  if (saves_in_progress.load() != 0) return;
  // Rounds up: 45 seconds gives 54 / 10 = 5, plus 2, so 7 segments stay.
  const std::size_t keep = (seconds + 9) / 10 + 2;
  std::lock_guard lock(mutex);
  // Stops at the first unfinished segment, even if finished ones follow it.
  while (segments.size() > keep && segments.front().finished->load()) {
    std::error_code ignored;
    fs::remove(segments.front().path, ignored);
    segments.pop_front();
  }
}

std::optional<fs::path> default_replay_dir() {
  auto base = private_runtime_dir();
  if (!base) return std::nullopt;
  return *base / "replay";
}

Result<void> make_private_dir(const fs::path& dir) {
  std::error_code ignored;
  // The base (the runtime or cache folder) is the user's own; create it
  // if it is missing, then make our two levels private.
  fs::create_directories(dir.parent_path().parent_path(), ignored);
  if (auto r = make_private_folder(dir.parent_path()); !r) return r;
  return make_private_folder(dir);
}

std::string segment_file_name(std::uint64_t n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "seg_%06llu.mp4", static_cast<unsigned long long>(n));
  return buf;
}

std::uint32_t segment_bitrate(const std::string& quality, std::uint32_t fps, std::uint32_t width,
                              std::uint32_t height) {
  const double factor = quality == "high" ? 0.14 : quality == "low" ? 0.05 : 0.09;
  // Computed in double, so the product cannot wrap at 32 bits. 1920x1080 at 60 fps with factor
  // 0.09 gives 11,197,440.
  double raw = static_cast<double>(fps) * (static_cast<double>(width) * height) * factor;
  if (raw < 0) raw = 0;
  // Converting a double beyond the 32-bit range would be undefined, so it is clamped before the
  // cast.
  if (raw > 4294967295.0) raw = 4294967295.0;
  std::uint32_t r = static_cast<std::uint32_t>(raw);
  if (r < 2000001) r = 2000000;
  if (r > 60000000) r = 60000000;
  return r;
}

}  // namespace morvi
