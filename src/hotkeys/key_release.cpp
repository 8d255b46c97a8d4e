/*
 * Runs work in order on one worker thread, each job first waiting for its key to come up. The
 * first request starts the thread. The mutex guards the queue and the count but is not held while
 * a job runs, so a job may queue more work.
 */
#include "hotkeys/key_release.h"

#include <chrono>

#include "core/app.h"

namespace morvi {

namespace {

// A hand holds a key 100–200 ms; a second is far beyond a press.
constexpr auto kReleaseLimit = std::chrono::milliseconds(1000);

}  // namespace

void HotkeyWork::after_keys_released(App& app, const Shortcut& pressed, std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (worker_.stopping()) return;
  ++pending_;
  queue_.push_back([&app, pressed, work = std::move(work)] {
    (void)app.platform().wait_keys_released(pressed, kReleaseLimit);
    work();
  });
  if (!started_) {
    started_ = true;
    worker_.start([this](std::stop_token stop) { loop(stop); });
  }
  wake_.notify_all();
}

void HotkeyWork::loop(const std::stop_token& stop) {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, stop, [&] { return !queue_.empty(); });
      // A stop also ends the wait while jobs are still queued; returning before the pop leaves
      // them unrun.
      if (stop.stop_requested()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job();
    {
      std::lock_guard lock(mutex_);
      // Lowered only once the job has returned: counting at the pop would let wait_idle return
      // during the job.
      --pending_;
    }
    idle_.notify_all();
  }
}

void HotkeyWork::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return pending_ == 0; });
}

void HotkeyWork::stop(Deadline deadline) {
  worker_.request_stop();
  worker_.stop(deadline);
  {
    std::lock_guard lock(mutex_);
    // Dropped jobs never reach the countdown in loop, so the count is reset here to release
    // wait_idle.
    queue_.clear();
    pending_ = 0;
  }
  idle_.notify_all();
}

void after_keys_released(App& app, const Shortcut& pressed, std::function<void()> work) {
  app.feature_state<HotkeyWork>().after_keys_released(app, pressed, std::move(work));
}

void wait_for_hotkey_work(App& app) { app.feature_state<HotkeyWork>().wait_idle(); }

}  // namespace morvi
