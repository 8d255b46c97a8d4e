#pragma once
// The segment encoder on FFmpeg: H.264 (VA-API when the machine has a
// device that opens, else libx264 tuned for real time) and AAC 48 kHz
// stereo into one MP4 file. Encoding runs on a thread of the encoder's own.
#include <memory>

#include "replay/handler.h"

namespace morvi {

Result<std::unique_ptr<SegmentEncoder>> open_ffmpeg_encoder(const EncoderConfig& cfg);

// The libraries' text for one of their error codes.
std::string ffmpeg_error_text(int err);

// Keeps the libraries to their errors on the standard error stream.
void quiet_ffmpeg_logs();

// Which H.264 encoder the next segment will use: "h264_vaapi" or "libx264".
std::string replay_video_encoder_name();

}  // namespace morvi
