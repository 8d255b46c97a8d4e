#include "replay/recorder.h"

#include <cstdio>
#include <future>

#include "core/app.h"
#include "core/events.h"
#include "platform/platform.h"
#include "replay/ffmpeg_encoder.h"

namespace morvi {

namespace {

bool differs(const ReplaySettings& a, const ReplaySettings& b) { return !(a == b); }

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

Result<std::filesystem::path> default_segment_dir() {
  auto dir = default_replay_dir();
  if (!dir) return fail("I/O error: no private folder for the replay buffer (XDG_RUNTIME_DIR and HOME unset)");
  return *dir;
}

}  // namespace

// The recorder while it is registered: its capture and sound threads, the
// flags that end them, and the handler that writes the segments.
struct Replay::Running {
  ReplaySettings settings;
  WindowId window = 0;
  SharedFlag audio_stop;
  SharedFlag cut_request;
  SharedFlag halt;
  std::thread capture;
  std::thread audio;
  std::shared_ptr<ReplayHandler> handler;
};

Replay::Replay(RecorderDeps deps)
    : open_encoder_(deps.open_encoder ? std::move(deps.open_encoder) : EncoderFactory(open_ffmpeg_encoder)),
      own_buffer_(deps.buffer ? nullptr : std::make_unique<SegmentBuffer>(default_segment_dir)),
      buffer_(deps.buffer ? deps.buffer : own_buffer_.get()) {}

Replay::~Replay() { stop(Deadline::max()); }

void Replay::emit_state(App& app) {
  std::lock_guard lock(recorder_mutex_);
  app.emit(events::replay_state, recorder_ != nullptr);
}

void Replay::stop_recorder() {
  std::unique_ptr<Running> r;
  {
    std::lock_guard lock(recorder_mutex_);
    r = std::move(recorder_);
  }
  if (!r) return;
  r->audio_stop->store(true);
  r->halt->store(true);
  if (r->capture.joinable()) r->capture.join();
  if (r->audio.joinable()) r->audio.join();
  // The last share of the handler finishes the open segment and waits for
  // its file.
  r.reset();
}

void Replay::audio_thread(App& app, int pid, SharedFlag stop, std::shared_ptr<AudioQueue> queue) {
  auto r = app.platform().record_process_audio(pid, *stop,
                                               [&queue](std::span<const std::uint8_t> pcm) { queue->append(pcm); });
  if (r) return;
  if (r.error() == "no_sound_server") {
    std::call_once(no_sound_told_, [&] { app.emit(events::replay_error, "no_sound_server"); });
  }
  std::fprintf(stderr, "replay audio: %s\n", r.error().c_str());
}

void Replay::run(const RecorderRequest& req) {
  App& app = *req.app;
  bool changed = false;
  {
    std::lock_guard lock(recorder_mutex_);
    if (recorder_) changed = recorder_->window != req.window || differs(recorder_->settings, req.settings);
  }
  stop_recorder();
  if (changed) buffer_->purge();
  if (!req.run) {
    emit_state(app);
    return;
  }

  Platform& platform = app.platform();
  const WindowId window = req.window;
  const int pid = platform.window_pid(window);
  auto queue = std::make_shared<AudioQueue>();
  auto audio_stop = make_flag(false);
  std::thread audio;
  if (req.settings.audio && pid != 0)
    audio = std::thread([this, &app, pid, audio_stop, queue] { audio_thread(app, pid, audio_stop, queue); });
  auto cut = make_flag(false);

  HandlerStart start;
  start.app = &app;
  start.settings = req.settings;
  start.audio_queue = queue;
  start.cut_request = cut;
  start.buffer = buffer_;
  start.open_encoder = open_encoder_;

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
    if (audio.joinable()) audio.join();
    app.emit(events::replay_error, outcome.error());
    emit_state(app);
    return;
  }
  {
    std::lock_guard lock(recorder_mutex_);
    recorder_ = std::make_unique<Running>(Running{req.settings, req.window, audio_stop, cut, halt, std::move(capture),
                                                  std::move(audio), std::move(*outcome)});
  }
  emit_state(app);
}

void Replay::work(const std::stop_token& stop) {
  for (;;) {
    RecorderRequest req;
    {
      std::unique_lock lock(runs_mutex_);
      runs_wake_.wait(lock, stop, [&] { return !queue_.empty(); });
      if (stop.stop_requested()) return;
      req = queue_.front();
      queue_.pop_front();
      busy_ = true;
    }
    run(req);
    {
      std::lock_guard lock(runs_mutex_);
      busy_ = false;
    }
    runs_idle_.notify_all();
  }
}

void Replay::sync(App& app, bool focused, WindowId game_hwnd) {
  const ReplaySettings settings = load_replay_settings(app);
  const bool run = game_hwnd != 0 && focused && settings.enabled;
  bool start = false;
  {
    std::lock_guard lock(recorder_mutex_);
    if (!recorder_)
      start = run;
    else if (recorder_->window != game_hwnd)
      start = true;
    else
      start = differs(recorder_->settings, settings) || !run;
  }
  if (!start) return;
  std::lock_guard lock(runs_mutex_);
  if (worker_.stopping()) return;
  queue_.push_back({&app, settings, game_hwnd, run});
  if (!worker_started_) {
    worker_started_ = true;
    worker_.start([this](std::stop_token stop) { work(stop); });
  }
  runs_wake_.notify_all();
}

bool Replay::recording() {
  std::lock_guard lock(recorder_mutex_);
  return recorder_ != nullptr;
}

SharedFlag Replay::cut_request() {
  std::lock_guard lock(recorder_mutex_);
  return recorder_ ? recorder_->cut_request : nullptr;
}

void Replay::wait_idle() {
  std::unique_lock lock(runs_mutex_);
  runs_idle_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

void Replay::start_clip_save(App& app, ClipRequest req) {
  clip_saves_.start([this, &app, req = std::move(req)](std::stop_token stop) mutable {
    save_clip(app, std::move(req), *buffer_, stop);
  });
}

void Replay::stop(Deadline deadline) {
  std::call_once(stopped_, [&] {
    // The start or stop under way runs to its end; the queued ones are
    // dropped.
    worker_.request_stop();
    worker_.stop(deadline);
    {
      std::lock_guard lock(runs_mutex_);
      queue_.clear();
      busy_ = false;
    }
    runs_idle_.notify_all();
    stop_recorder();
    // With the open segment finished, a save under way stops waiting for a
    // cut and joins what there is.
    clip_saves_.request_stop();
    clip_saves_.stop(deadline);
    buffer_->finish_purges();
  });
}

void sync_recorder(App& app, bool focused, WindowId game_hwnd) {
  app.feature_state<Replay>().sync(app, focused, game_hwnd);
}

bool replay_recording(App& app) { return app.feature_state<Replay>().recording(); }

}  // namespace morvi
