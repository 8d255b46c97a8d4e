#pragma once
// Saving the rolling buffer as one clip: ask for a cut, pick the newest
// finished segments until they reach the clip length, wait for their files,
// and join them into the Videos folder without re-encoding.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "core/result.h"
#include "replay/segments.h"

namespace morvi {

class App;

struct ClipRequest {
  std::optional<std::string> zone, zone_name, char_name;
  std::optional<std::uint32_t> char_level;
  SharedFlag cut_request;
  Point toast_at;
  std::uint32_t seconds = 120;
};

// The clips folder: the Videos folder's "Morvi Overlay", created on every
// call. "unknown path" when the Videos folder cannot be resolved.
Result<std::filesystem::path> clips_dir(App& app);

// Runs on a thread of its own; reports through clip-saved, replay-error and
// toasts. Once `stop` is asked (quit) it waits for no cut and no open
// segment, and joins what is finished.
void save_clip(App& app, ClipRequest req, SegmentBuffer& buffer, const std::stop_token& stop = {});

// The clip hotkey: refuses with a toast when replay is off or not running,
// else starts save_clip on a thread of the app's Replay.
void save_clip_action(App& app);

// Segments from the newest back until their lengths reach `seconds`, oldest
// first; unfinished (still open) ones are passed over.
struct ChosenSegment {
  std::filesystem::path path;
  SharedFlag finished;
  double seconds = 0;
};
std::vector<ChosenSegment> choose_segments(SegmentBuffer& buffer, std::uint32_t seconds);

// Stream-copies the segments, oldest first, into `out` (which exists and is
// ours), with continuous time stamps. Answers the joined length in seconds.
Result<double> join_segments(const std::vector<std::filesystem::path>& segments, const std::filesystem::path& out);

std::string format_m_ss(std::uint64_t seconds);  // 1:58
std::uint64_t round_clip_seconds(double s);
std::string clip_meta_json(const ClipRequest& req, double seconds);

}  // namespace morvi
