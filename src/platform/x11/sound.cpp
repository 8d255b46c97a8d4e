/*
 * Finds the samples in a WAVE file held in memory and plays them through PulseAudio. parse_wav
 * checks the format and returns where the samples lie; play_wav_async calls it on the caller's
 * thread, then leaves the blocking playback to a job. Without PulseAudio support built in, nothing
 * is played.
 */
#include "platform/x11/sound.h"

#include <cstring>
#include <memory>

#ifdef MORVI_HAVE_PULSE
#include "platform/x11/pulse_library.h"
#endif

namespace morvi::x11 {
namespace {

// The top byte is widened before the shift, since 0x80 or more shifted by 24 would not fit a
// signed int.
std::uint32_t le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// A burst of sounds should not become a crowd of threads.
constexpr std::size_t kMaxPlaying = 4;

}  // namespace

std::optional<WavInfo> parse_wav(const std::vector<std::uint8_t>& wav) {
  if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 || std::memcmp(wav.data() + 8, "WAVE", 4) != 0)
    return std::nullopt;
  std::optional<WavInfo> fmt;
  std::size_t pos = 12;
  while (pos + 8 <= wav.size()) {
    const std::uint8_t* chunk = wav.data() + pos;
    std::size_t size = le32(chunk + 4);
    std::size_t body = pos + 8;
    // Cannot wrap below zero: the loop condition guarantees that the 8-byte chunk header fits.
    std::size_t available = wav.size() - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || size > available) return std::nullopt;
      const std::uint8_t* f = wav.data() + body;
      unsigned tag = le16(f), channels = le16(f + 2), bits = le16(f + 14);
      std::uint32_t rate = le32(f + 4);
      // WAVE_FORMAT_EXTENSIBLE carries the real format in its sub-format.
      if (tag == 0xfffe && size >= 40) tag = le16(f + 24);
      // The channel limits also keep the frame size below from being zero and let the count fit
      // the 8-bit field of the sample spec.
      if (tag != 1 || bits != 16 || channels < 1 || channels > 8 || rate < 1000 || rate > 384000) return std::nullopt;
      fmt = WavInfo{rate, channels, 0, 0};
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // The frame size comes from the format chunk, so that chunk must precede the samples.
      if (!fmt) return std::nullopt;
      // A file cut short plays what it has.
      std::size_t bytes = std::min(size, available);
      std::size_t frame = 2 * fmt->channels;
      fmt->data_offset = body;
      // Rounds down to whole frames: in stereo a frame is 4 bytes, so 4103 bytes become 4100.
      fmt->data_size = bytes / frame * frame;
      if (fmt->data_size == 0) return std::nullopt;
      return fmt;
    }
    if (size > available) return std::nullopt;
    pos = body + size + (size & 1);  // chunks are padded to even sizes
  }
  return std::nullopt;
}

void play_wav_async(Jobs& players, std::vector<std::uint8_t> wav) {
#ifdef MORVI_HAVE_PULSE
  auto info = parse_wav(wav);
  if (!info) return;
  // The info holds an offset, not a pointer, so it stays valid when the bytes move into the job.
  players.start_if_fewer(kMaxPlaying, [wav = std::move(wav), info = *info](std::stop_token) {
    if (!load_pulse_library()) return;  // no client library: stay silent
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = info.rate;
    spec.channels = static_cast<std::uint8_t>(info.channels);
    int error = 0;
    std::unique_ptr<pa_simple, decltype(pulse().pa_simple_free)> s(
        pulse().pa_simple_new(nullptr, "Morvi Overlay", PA_STREAM_PLAYBACK, nullptr, "notification", &spec, nullptr,
                              nullptr, &error),
        pulse().pa_simple_free);
    if (!s) return;  // no sound server: stay silent
    if (pulse().pa_simple_write(s.get(), wav.data() + info.data_offset, info.data_size, &error) < 0) return;
    // Waits until the queued samples have been heard; freeing the stream earlier could cut off the
    // end.
    pulse().pa_simple_drain(s.get(), &error);
  });
#else
  (void)players;
  (void)wav;
#endif
}

}  // namespace morvi::x11
