#pragma once
// The replay recorder: runs exactly while the game window exists, is in
// front and replay is enabled; restarted when the window or the settings it
// was started with change. Starts and stops run one after another on one
// worker, so the last decision wins and at most one capture runs.
#include <cstdint>
#include <memory>
#include <optional>

#include "core/geometry.h"
#include "replay/handler.h"
#include "replay/settings.h"

namespace morvi {

class App;

struct RecorderRequest {
  App* app = nullptr;
  ReplaySettings settings;
  WindowId window = 0;
  bool run = false;
};

// What the recorder is built from; the program's own by default, tests
// give a fake encoder and their own buffer.
struct RecorderDeps {
  EncoderFactory open_encoder;
  SegmentBuffer* buffer = nullptr;
};
void set_recorder_deps(RecorderDeps deps);

// Stops whatever runs, purges the finished segments when the window or the
// settings changed, then starts a recorder when `run` is set. Blocking.
void recorder_thread(const RecorderRequest& req);

// Called by the focus loop on every change of its answer and by
// set_replay_settings.
void sync_recorder(App& app, bool focused, WindowId game_hwnd);

// True while a recorder is registered (also one whose capture has ended by
// itself, until the next run stops it).
bool replay_recording();

// The running recorder's cut request, for a clip save; nothing when none runs.
SharedFlag recorder_cut_request();

// Waits until every queued start or stop has run (tests, shutdown).
void wait_recorder_idle();

}  // namespace morvi
