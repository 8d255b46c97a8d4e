#pragma once
// Playing a RIFF/WAVE file held in memory.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/jobs.h"

namespace morvi::x11 {

// The playable part of a 16-bit PCM WAVE file.
struct WavInfo {
  unsigned rate = 0;
  unsigned channels = 0;
  std::size_t data_offset = 0;
  std::size_t data_size = 0;  // whole frames only
  bool operator==(const WavInfo&) const = default;
};
std::optional<WavInfo> parse_wav(const std::vector<std::uint8_t>& wav);

// Plays on a short-lived thread of `players`; returns at once. Silent when
// the file is not 16-bit PCM, no sound server answers or `players` already
// plays four.
void play_wav_async(Jobs& players, std::vector<std::uint8_t> wav);

}  // namespace morvi::x11
