#pragma once
// The rolling replay buffer: a chain of short MP4 files in a private folder,
// the list that knows them, and the counters through which clip saving
// cooperates with the recorder.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/result.h"

namespace morvi {

using SteadyTime = std::chrono::steady_clock::time_point;
using SharedFlag = std::shared_ptr<std::atomic<bool>>;

inline SharedFlag make_flag(bool v = false) { return std::make_shared<std::atomic<bool>>(v); }

struct Segment {
  std::filesystem::path path;
  SteadyTime start;
  std::optional<SteadyTime> end;  // absent while the segment is written
  SharedFlag finished;            // true once its file is complete, for good
};

// One per Replay: the program's, or a test's own.
class SegmentBuffer {
 public:
  explicit SegmentBuffer(std::function<Result<std::filesystem::path>()> dir_resolver);
  // finish_purges.
  ~SegmentBuffer();
  SegmentBuffer(const SegmentBuffer&) = delete;
  SegmentBuffer& operator=(const SegmentBuffer&) = delete;

  std::mutex mutex;
  std::deque<Segment> segments;       // oldest first; guarded by mutex
  std::atomic<std::uint64_t> seq{0};  // number of the next segment file
  std::atomic<std::uint32_t> saves_in_progress{0};

  // The folder of the segment files, cleaned of earlier runs' files the
  // first time in the life of this buffer, then created private.
  Result<std::filesystem::path> dir_for_new_segment();

  // Deletes every finished segment unless a clip save is running.
  void purge();
  // The same 500 ms after the last call, on a thread the buffer owns.
  void purge_later();
  // Stops the delayed purge's thread; a purge still pending runs at once.
  // Later calls of purge_later do nothing.
  void finish_purges();
  // Keeps the newest ⌈seconds ÷ 10⌉ + 2 segments, pruning only finished ones
  // from the oldest end.
  void retain(std::uint32_t seconds);

 private:
  void run_purges();

  std::function<Result<std::filesystem::path>()> resolve_dir_;
  std::once_flag cleaned_;
  std::mutex purge_mutex_;
  std::condition_variable purge_wake_;
  std::optional<SteadyTime> purge_at_;  // guarded by purge_mutex_
  bool stopping_ = false;               // guarded by purge_mutex_
  std::thread purger_;                  // started by the first purge_later
};

// $XDG_RUNTIME_DIR/MorviOverlay/replay, else the same under the user's cache
// folder; nothing when neither can be determined.
std::optional<std::filesystem::path> default_replay_dir();

// Creates `dir` and its "MorviOverlay" parent with mode 0700 and refuses a
// folder that is a symbolic link, not a folder, or owned by another user.
Result<void> make_private_dir(const std::filesystem::path& dir);

std::string segment_file_name(std::uint64_t n);  // seg_000042.mp4

// The bitrate grows with the frame rate, the picture's size and the quality, held between
// 2 and 60 Mbit/s.
std::uint32_t segment_bitrate(const std::string& quality, std::uint32_t fps, std::uint32_t width, std::uint32_t height);

}  // namespace morvi
