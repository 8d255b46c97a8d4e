#pragma once
// Test helpers of the replay tests: an encoder that only records what it was
// given, and the temporary folders of support/files.h.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "replay/handler.h"
#include "support/files.h"

namespace morvi::test {

// What every fake encoder was asked to do, shared with the test.
struct EncoderLog {
  std::mutex m;
  std::vector<EncoderConfig> opened;
  std::vector<std::vector<std::int64_t>> frame_times;  // per encoder
  std::vector<std::size_t> audio_bytes;                // per encoder
  std::vector<bool> closed;
  std::optional<std::string> open_error, frame_error;
};

class FakeEncoder : public SegmentEncoder {
 public:
  FakeEncoder(std::shared_ptr<EncoderLog> log, std::size_t index) : log_(std::move(log)), i_(index) {}
  Result<void> push_frame(const VideoFrame& f) override {
    std::lock_guard l(log_->m);
    // A refused frame leaves no time stamp in the log.
    if (log_->frame_error) return fail(*log_->frame_error);
    log_->frame_times[i_].push_back(f.time);
    return {};
  }
  Result<void> push_audio(std::span<const std::uint8_t> pcm) override {
    std::lock_guard l(log_->m);
    log_->audio_bytes[i_] += pcm.size();
    return {};
  }
  Result<void> close() override {
    std::lock_guard l(log_->m);
    log_->closed[i_] = true;
    return {};
  }

 private:
  std::shared_ptr<EncoderLog> log_;
  std::size_t i_;
};

inline EncoderFactory fake_encoders(std::shared_ptr<EncoderLog> log) {
  return [log](const EncoderConfig& cfg) -> Result<std::unique_ptr<SegmentEncoder>> {
    std::lock_guard l(log->m);
    // A refused opening adds no entry, so opened counts successful openings only.
    if (log->open_error) return fail(*log->open_error);
    log->opened.push_back(cfg);
    log->frame_times.emplace_back();
    log->audio_bytes.push_back(0);
    log->closed.push_back(false);
    // The four vectors grow together under the lock, so the last index of opened is valid in all
    // of them.
    return std::unique_ptr<SegmentEncoder>(std::make_unique<FakeEncoder>(log, log->opened.size() - 1));
  };
}

}  // namespace morvi::test
