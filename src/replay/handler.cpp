/*
 * Cuts a stream of captured frames into numbered segment files and keeps each one's sound as long
 * as its picture. Every frame first decides whether a new segment begins, then goes to the open
 * encoder, and then pulls from the shared queue the sound that has fallen due. Beginning a segment
 * closes the previous one, so at most one encoder takes frames while older ones may still be
 * finalising. The segment list and the sound queue are shared with other threads and are touched
 * here under their own mutexes.
 */
#include "replay/handler.h"

#include <memory>

#include "core/app.h"
#include "core/events.h"

namespace morvi {

void AudioQueue::append(std::span<const std::uint8_t> pcm) {
  std::lock_guard lock(mutex);
  bytes.insert(bytes.end(), pcm.begin(), pcm.end());
  if (bytes.size() > kMaxBytes) {
    // The odd bytes of an incomplete last frame are kept on top of the limit, so the cut falls on
    // a frame boundary and left and right stay in place: 384010 bytes keep 384002 and drop 8.
    const std::size_t keep = kMaxBytes + bytes.size() % 4;
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() - keep));
  }
}

ReplayHandler::ReplayHandler(HandlerStart start) : s_(std::move(start)), segment_start_(s_.now()) {}

ReplayHandler::~ReplayHandler() { finish_segment(Closing::wait); }

Result<void> ReplayHandler::on_frame_arrived(const VideoFrame& f) {
  auto step = [&]() -> Result<void> {
    bool begin = !encoder_;
    if (!begin) begin = std::chrono::duration_cast<std::chrono::seconds>(s_.now() - segment_start_).count() >= 10;
    // Only swapped when reached, so a cut asked for while the age rule fires
    // begins one more segment at the next frame.
    if (!begin) begin = s_.cut_request->exchange(false);
    if (begin) {
      if (auto r = begin_segment(f); !r) return r;
    }
    if (auto r = encoder_->push_frame(f); !r) return r;
    if (s_.settings.audio) return top_up_sound(f);
    return {};
  }();
  if (!step && s_.app) s_.app->emit(events::replay_error, step.error());
  return step;
}

void ReplayHandler::on_closed() { finish_segment(Closing::wait); }

Result<void> ReplayHandler::begin_segment(const VideoFrame& f) {
  finish_segment(Closing::behind);
  if (out_w_ == 0 && out_h_ == 0) {
    // The first frame fixes the output size for the handler's whole life, rounded down to even
    // numbers: 1281 becomes 1280.
    out_w_ = static_cast<std::uint32_t>(f.picture.width) & ~1u;
    out_h_ = static_cast<std::uint32_t>(f.picture.height) & ~1u;
  }
  const std::uint64_t n = s_.buffer->seq.fetch_add(1);
  auto dir = s_.buffer->dir_for_new_segment();
  if (!dir) return fail(dir.error());
  EncoderConfig cfg;
  cfg.path = *dir / segment_file_name(n);
  cfg.width = out_w_;
  cfg.height = out_h_;
  cfg.fps = s_.settings.fps;
  cfg.bitrate = segment_bitrate(s_.settings.quality, s_.settings.fps, out_w_, out_h_);
  cfg.quality = s_.settings.quality;
  cfg.audio = s_.settings.audio;
  auto enc = s_.open_encoder(cfg);
  if (!enc) return fail(enc.error());

  auto finished = make_flag(false);
  const SteadyTime now = s_.now();
  {
    std::lock_guard lock(s_.buffer->mutex);
    // Listed only once its encoder has opened, so a failed open leaves no entry. The end stays
    // empty until finish_segment sets it.
    s_.buffer->segments.push_back({cfg.path, now, std::nullopt, finished});
  }
  encoder_ = std::move(*enc);
  current_finished_ = finished;
  segment_start_ = now;
  first_frame_time_ = f.time;
  audio_frames_sent_ = 0;
  s_.buffer->retain(s_.settings.seconds);
  return {};
}

Result<void> ReplayHandler::top_up_sound(const VideoFrame& f) {
  std::int64_t elapsed = f.time - first_frame_time_;
  if (elapsed < 0) elapsed = 0;
  // Counted from the segment's start, so rounding never adds up: 166667 units give 800 frames, or
  // 3200 bytes. The product is taken in 128 bits to keep it from overflowing.
  const auto due = static_cast<std::uint64_t>(static_cast<unsigned __int128>(elapsed) * 48000 / 10000000);
  if (due <= audio_frames_sent_) return {};
  const std::size_t need = static_cast<std::size_t>(due - audio_frames_sent_) * 4;
  std::vector<std::uint8_t> pcm;
  pcm.reserve(need);
  {
    std::lock_guard lock(s_.audio_queue->mutex);
    auto& q = s_.audio_queue->bytes;
    const std::size_t take = std::min(need, q.size() / 4 * 4);
    pcm.insert(pcm.end(), q.begin(), q.begin() + static_cast<std::ptrdiff_t>(take));
    q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(take));
    constexpr std::size_t kCarry = 48000;  // a quarter of a second
    if (q.size() > kCarry) {
      const std::size_t keep = kCarry + q.size() % 4;
      q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(q.size() - keep));
    }
  }
  pcm.resize(need, 0);  // missing sound becomes silence
  if (auto r = encoder_->push_audio(pcm); !r) return r;
  audio_frames_sent_ = due;
  return {};
}

void ReplayHandler::finish_segment(Closing closing) {
  if (!encoder_) return;
  // Moving the encoder out makes a second call return at once, as when the destructor follows
  // on_closed.
  std::unique_ptr<SegmentEncoder> enc = std::move(encoder_);
  SharedFlag finished = std::move(current_finished_);
  {
    std::lock_guard lock(s_.buffer->mutex);
    auto& list = s_.buffer->segments;
    if (!list.empty() && !list.back().end) list.back().end = s_.now();
  }
  auto finalise = [enc = std::move(enc), finished]() mutable {
    (void)enc->close();
    // The encoder is destroyed before the flag is raised, so whoever sees it set finds the encoder
    // gone.
    enc.reset();
    if (finished) finished->store(true);
  };
  if (closing == Closing::wait || s_.finalise_inline) {
    finalise();
  } else {
    // A closing file is never cut off: quit waits for it with the handler.
    auto job = std::make_shared<decltype(finalise)>(std::move(finalise));
    finalisers_.start([job](std::stop_token) { (*job)(); });
  }
}

}  // namespace morvi
