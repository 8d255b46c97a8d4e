#pragma once
// The sound one process tree plays, taken from the sound server (PulseAudio
// or PipeWire's pulse server): every playback stream whose owning process
// is that process or one of its descendants is recorded from its own
// monitor stream, and the streams are mixed into 48 kHz stereo s16le.
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

#include "core/result.h"

namespace morvi::x11 {

// Blocks until `stop` is set (checked at least every 200 ms). Streams that
// appear later are picked up, streams that end are dropped. Errors:
// "no_sound_server" when none answers, else what broke the connection.
Result<void> record_process_tree_audio(int pid, const std::atomic<bool>& stop,
                                       const std::function<void(std::span<const std::uint8_t>)>& on_pcm);

// Whether a sound server takes a connection (it waits up to 5 s for one).
bool sound_server_answers();

// Whether `pid` is `root` or one of its descendants, by the parent links
// of /proc.
bool in_process_tree(int pid, int root);

}  // namespace morvi::x11
