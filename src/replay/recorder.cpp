#include "replay/recorder.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "core/app.h"
#include "core/events.h"
#include "platform/platform.h"
#include "replay/ffmpeg_encoder.h"

namespace morvi {

namespace {

struct CaptureControl {
  std::thread thread;
  SharedFlag halt;
  std::shared_ptr<ReplayHandler> handler;
};

struct Recorder {
  ReplaySettings settings;
  WindowId window = 0;
  SharedFlag audio_stop;
  SharedFlag cut_request;
  CaptureControl capture;
};

std::mutex g_recorder_mutex;
std::optional<Recorder> g_recorder;  // RECORDER

std::mutex g_deps_mutex;
RecorderDeps g_deps;

RecorderDeps deps() {
  std::lock_guard lock(g_deps_mutex);
  RecorderDeps d = g_deps;
  if (!d.open_encoder) d.open_encoder = open_ffmpeg_encoder;
  if (!d.buffer) d.buffer = &replay_buffer();
  return d;
}

bool differs(const ReplaySettings& a, const ReplaySettings& b) { return !(a == b); }

void emit_replay_state(App& app) {
  std::lock_guard lock(g_recorder_mutex);
  app.emit(events::replay_state, g_recorder.has_value());
}

void stop_recorder() {
  std::unique_ptr<Recorder> r;
  {
    std::lock_guard lock(g_recorder_mutex);
    if (g_recorder) r = std::make_unique<Recorder>(std::move(*g_recorder));
    g_recorder.reset();
  }
  if (!r) return;
  r->audio_stop->store(true);
  r->capture.halt->store(true);
  if (r->capture.thread.joinable()) r->capture.thread.join();
  // The last share of the handler finishes the open segment and waits for
  // its file.
  r.reset();
}

// The capture clock in 100-ns units: frames are timed when they are grabbed,
// so a slow frame never shifts the sound.
std::int64_t capture_time() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
             .count() /
         100;
}

// Grabs the window at the configured rate and hands each frame on. A frame
// of a new size (the window was resized) is dropped and capture continues at
// the new size; a window that has gone finishes the open segment and ends.
void capture_loop(std::unique_ptr<WindowCapture> cap, SharedFlag halt, std::shared_ptr<ReplayHandler> handler,
                  std::uint32_t fps) {
  using namespace std::chrono;
  const auto period = nanoseconds(1000000000 / fps);
  auto next = steady_clock::now();
  int width = -1, height = -1;
  while (!halt->load()) {
    std::this_thread::sleep_until(next);
    next += period;
    const auto now = steady_clock::now();
    if (now > next) next = now;  // behind: skip the missed slots, keep the rate
    if (halt->load()) break;
    const std::int64_t t = capture_time();
    auto grabbed = cap->grab();
    if (!grabbed) {
      if (grabbed.error() == "window_gone") {
        halt->store(true);
        std::lock_guard lock(handler->mutex());
        handler->on_closed();
        break;
      }
      continue;  // minimised or a passing failure: no frame this time
    }
    const Frame& g = *grabbed;
    if (width < 0) {
      width = g.width;
      height = g.height;
    } else if (g.width != width || g.height != height) {
      width = g.width;
      height = g.height;
      continue;
    }
    if (g.width < 2 || g.height < 2) continue;
    const VideoFrame f{g, t};
    std::lock_guard lock(handler->mutex());
    if (halt->load()) break;
    if (!handler->on_frame_arrived(f)) {
      halt->store(true);
      break;
    }
  }
}

// "no_sound_server" is told to the pages once per process; other failures
// of the sound capture go to the standard error stream only.
std::once_flag g_no_sound_told;

void audio_thread(App& app, int pid, SharedFlag stop, std::shared_ptr<AudioQueue> queue) {
  auto r = app.platform().record_process_audio(
      pid, *stop, [&queue](std::span<const std::uint8_t> pcm) { queue->append(pcm); });
  if (r) return;
  if (r.error() == "no_sound_server") {
    std::call_once(g_no_sound_told, [&] { app.emit(events::replay_error, "no_sound_server"); });
  }
  std::fprintf(stderr, "replay audio: %s\n", r.error().c_str());
}

// One worker runs every start and stop in order.
class RecorderRuns {
 public:
  void post(RecorderRequest req) {
    std::lock_guard lock(m_);
    queue_.push_back(req);
    if (!worker_started_) {
      worker_started_ = true;
      std::thread([this] { work(); }).detach();
    }
    cv_.notify_all();
  }
  void wait_idle() {
    std::unique_lock lock(m_);
    idle_cv_.wait(lock, [&] { return queue_.empty() && !busy_; });
  }

 private:
  void work() {
    for (;;) {
      RecorderRequest req;
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return !queue_.empty(); });
        req = queue_.front();
        queue_.pop_front();
        busy_ = true;
      }
      recorder_thread(req);
      {
        std::lock_guard lock(m_);
        busy_ = false;
      }
      idle_cv_.notify_all();
    }
  }
  std::mutex m_;
  std::condition_variable cv_, idle_cv_;
  std::deque<RecorderRequest> queue_;
  bool worker_started_ = false, busy_ = false;
};

RecorderRuns& runs() {
  static RecorderRuns* r = new RecorderRuns;  // lives with the process, like its worker
  return *r;
}

}  // namespace

void set_recorder_deps(RecorderDeps d) {
  std::lock_guard lock(g_deps_mutex);
  g_deps = std::move(d);
}

void recorder_thread(const RecorderRequest& req) {
  App& app = *req.app;
  const RecorderDeps d = deps();
  bool changed = false;
  {
    std::lock_guard lock(g_recorder_mutex);
    if (g_recorder) changed = g_recorder->window != req.window || differs(g_recorder->settings, req.settings);
  }
  stop_recorder();
  if (changed) d.buffer->purge();
  if (!req.run) {
    emit_replay_state(app);
    return;
  }

  Platform& platform = app.platform();
  const WindowId window = req.window;
  const int pid = platform.window_pid(window);
  auto queue = std::make_shared<AudioQueue>();
  auto audio_stop = make_flag(false);
  if (req.settings.audio && pid != 0)
    std::thread(audio_thread, std::ref(app), pid, audio_stop, queue).detach();
  auto cut = make_flag(false);

  HandlerStart start;
  start.app = &app;
  start.settings = req.settings;
  start.audio_queue = queue;
  start.cut_request = cut;
  start.buffer = d.buffer;
  start.open_encoder = d.open_encoder;

  auto halt = make_flag(false);
  std::promise<Result<std::shared_ptr<ReplayHandler>>> started;
  auto started_future = started.get_future();
  std::thread capture([&platform, window, halt, start, fps = req.settings.fps, &started]() mutable {
    auto cap = platform.capture_window(window, CaptureOptions{.cursor = true});
    if (!cap) {
      started.set_value(fail("Window capture error: " + cap.error()));
      return;
    }
    // Started means a picture can really be had: a window that is gone or
    // one whose pixels cannot be read fails here, not silently later. A
    // minimised window counts as started; its frames come when it returns.
    if (auto first = (*cap)->grab(); !first && first.error() != "not_viewable") {
      started.set_value(fail("Window capture error: " + first.error()));
      return;
    }
    auto handler = std::make_shared<ReplayHandler>(std::move(start));
    started.set_value(handler);
    capture_loop(std::move(*cap), halt, std::move(handler), fps);
  });
  auto outcome = started_future.get();
  if (!outcome) {
    capture.join();
    audio_stop->store(true);
    app.emit(events::replay_error, outcome.error());
    emit_replay_state(app);
    return;
  }
  {
    std::lock_guard lock(g_recorder_mutex);
    g_recorder = Recorder{req.settings, req.window, audio_stop, cut,
                          CaptureControl{std::move(capture), halt, std::move(*outcome)}};
  }
  emit_replay_state(app);
}

void sync_recorder(App& app, bool focused, WindowId game_hwnd) {
  const ReplaySettings settings = load_replay_settings(app);
  const bool run = game_hwnd != 0 && focused && settings.enabled;
  bool start = false;
  {
    std::lock_guard lock(g_recorder_mutex);
    if (!g_recorder) start = run;
    else if (g_recorder->window != game_hwnd) start = true;
    else start = differs(g_recorder->settings, settings) || !run;
  }
  if (start) runs().post({&app, settings, game_hwnd, run});
}

bool replay_recording() {
  std::lock_guard lock(g_recorder_mutex);
  return g_recorder.has_value();
}

SharedFlag recorder_cut_request() {
  std::lock_guard lock(g_recorder_mutex);
  return g_recorder ? g_recorder->cut_request : nullptr;
}

void wait_recorder_idle() { runs().wait_idle(); }

}  // namespace morvi
