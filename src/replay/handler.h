#pragma once
// Turns the game window's frames and the game's sound into the segment
// chain: a new segment file with its own encoder at the first frame, every
// ten seconds and on a clip save's cut request; closed encoders are
// finalised on threads of the handler's so capture only pauses to open the
// next one.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "core/jobs.h"
#include "core/result.h"
#include "platform/capture.h"
#include "replay/segments.h"
#include "replay/settings.h"

namespace morvi {

class App;

// One grabbed picture (packed BGRX rows, as the platform's capture gives
// it) and when it was grabbed.
struct VideoFrame {
  Frame picture;
  std::int64_t time = 0;  // capture clock, 100-ns units, increasing
};

// Raw PCM, interleaved stereo s16le at 48 kHz (4 bytes a frame); the sound
// capture appends, the segment writer takes by the video clock.
struct AudioQueue {
  static constexpr std::size_t kMaxBytes = 384000;  // two seconds
  std::mutex mutex;
  std::deque<std::uint8_t> bytes;
  // Appends and keeps at most two seconds, the oldest going first.
  void append(std::span<const std::uint8_t> pcm);
};

struct EncoderConfig {
  std::filesystem::path path;
  std::uint32_t width = 0, height = 0;
  std::uint32_t fps = 60;
  std::uint32_t bitrate = 0;
  std::string quality;
  bool audio = true;
};

class SegmentEncoder {
 public:
  virtual ~SegmentEncoder() = default;
  // The first frame fixes time zero; frames of another size are cropped or
  // padded with black to the configured one.
  virtual Result<void> push_frame(const VideoFrame& f) = 0;
  // Whole audio frames; their time follows the count received before.
  virtual Result<void> push_audio(std::span<const std::uint8_t> pcm) = 0;
  // Ends both streams and completes the file.
  virtual Result<void> close() = 0;
};

using EncoderFactory = std::function<Result<std::unique_ptr<SegmentEncoder>>(const EncoderConfig&)>;
using NowFn = std::function<SteadyTime()>;

struct HandlerStart {
  App* app = nullptr;
  ReplaySettings settings;
  std::shared_ptr<AudioQueue> audio_queue;
  SharedFlag cut_request;
  SegmentBuffer* buffer = nullptr;
  EncoderFactory open_encoder;
  NowFn now = [] { return std::chrono::steady_clock::now(); };
  // Finalises on the calling thread when set (tests); the program hands it
  // to a thread of the handler's.
  bool finalise_inline = false;
};

class ReplayHandler {
 public:
  explicit ReplayHandler(HandlerStart start);
  // Finishes the open segment, waiting until its file is complete, and
  // joins the threads still finalising older ones.
  ~ReplayHandler();
  ReplayHandler(const ReplayHandler&) = delete;
  ReplayHandler& operator=(const ReplayHandler&) = delete;

  // Called with mutex() held, one frame at a time. An error has been told
  // to the pages as replay-error and stops the capture.
  Result<void> on_frame_arrived(const VideoFrame& f);
  // The captured window has closed.
  void on_closed();

  std::mutex& mutex() { return mutex_; }

 private:
  Result<void> begin_segment(const VideoFrame& f);
  Result<void> top_up_sound(const VideoFrame& f);
  // `wait`: the segment's file is closed before the call returns;
  // `behind`: on a thread of its own, so the next frame is not held up.
  enum class Closing { wait, behind };
  void finish_segment(Closing closing);

  HandlerStart s_;
  std::mutex mutex_;
  std::unique_ptr<SegmentEncoder> encoder_;
  SteadyTime segment_start_;
  SharedFlag current_finished_;
  std::uint32_t out_w_ = 0, out_h_ = 0;
  std::int64_t first_frame_time_ = 0;
  std::uint64_t audio_frames_sent_ = 0;
  Jobs finalisers_;
};

}  // namespace morvi
