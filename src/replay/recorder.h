#pragma once
// The replay recorder: runs exactly while the game window exists, is in
// front and replay is enabled; restarted when the window or the settings it
// was started with change. Starts and stops run one after another on one
// worker, so the last decision wins and at most one capture runs.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/geometry.h"
#include "core/jobs.h"
#include "replay/clip.h"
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

// The replay feature's state and threads: the recorder with its capture
// and sound threads, the worker that starts and stops it, the segment
// buffer, and the clip saves. One per program, made and stopped by the
// application; tests make their own with their deps.
class Replay : public OwnsThreads {
 public:
  explicit Replay(RecorderDeps deps = {});
  ~Replay() override;
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  // Called by the focus loop on every change of its answer and by
  // set_replay_settings.
  void sync(App& app, bool focused, WindowId game_hwnd);
  // Stops whatever runs, purges the finished segments when the window or
  // the settings changed, then starts a recorder when `run` is set. Blocking.
  void run(const RecorderRequest& req);
  // True while a recorder is registered (also one whose capture has ended
  // by itself, until the next run stops it).
  bool recording();
  // The running recorder's cut request, for a clip save; nothing when none runs.
  SharedFlag cut_request();
  // Waits until every queued start or stop has run.
  void wait_idle();
  // Starts save_clip on a thread of the feature's.
  void start_clip_save(App& app, ClipRequest req);
  SegmentBuffer& buffer() { return *buffer_; }

  // At quit: no more starts, the running capture ends and its open segment
  // is finished, then a clip save under way joins what is finished and
  // publishes it, then a pending purge of the buffer runs.
  void stop(Deadline deadline) override;

 private:
  struct Running;
  void stop_recorder();
  void emit_state(App& app);
  void audio_thread(App& app, int pid, SharedFlag stop, std::shared_ptr<AudioQueue> queue);
  void work(const std::stop_token& stop);

  EncoderFactory open_encoder_;
  std::unique_ptr<SegmentBuffer> own_buffer_;  // when the deps name none
  SegmentBuffer* buffer_;

  std::mutex recorder_mutex_;
  std::unique_ptr<Running> recorder_;  // guarded by recorder_mutex_
  // "no_sound_server" is told to the pages once in the life of the feature;
  // other failures of the sound capture go to the standard error stream only.
  std::once_flag no_sound_told_;

  // The one worker that runs every start and stop in order.
  std::mutex runs_mutex_;
  std::condition_variable_any runs_wake_;  // also woken by the stop
  std::condition_variable runs_idle_;
  std::deque<RecorderRequest> queue_;  // guarded by runs_mutex_
  bool busy_ = false;                  // guarded by runs_mutex_
  bool worker_started_ = false;        // guarded by runs_mutex_
  std::once_flag stopped_;
  Jobs worker_;
  Jobs clip_saves_;
};

// The app's Replay, for the commands, the focus loop and the clip hotkey.
void sync_recorder(App& app, bool focused, WindowId game_hwnd);
bool replay_recording(App& app);

}  // namespace morvi
