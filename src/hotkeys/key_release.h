#pragma once
// Keys the program sends for a hotkey wait for that hotkey's own key to come
// up: while it is down the program holds the keyboard and the game would not
// see them. The wait runs on one worker thread, in the order of the presses,
// so the main thread never waits on a key.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "core/jobs.h"
#include "platform/platform.h"

namespace morvi {

class App;

// The hotkey worker and what waits for it: one per program, made and
// stopped by the application (tests make their own).
class HotkeyWork : public OwnsThreads {
 public:
  // Runs `work` on the worker once the pressed shortcut's key is up (or
  // after a bounded wait, when the hold is ended instead).
  void after_keys_released(App& app, const Shortcut& pressed, std::function<void()> work);
  // Waits until everything handed to the worker so far has run.
  void wait_idle();
  // The work under way finishes; what is still queued is dropped (a line
  // typed after quit would land in whatever has the focus then).
  void stop(Deadline deadline) override;

 private:
  void loop(const std::stop_token& stop);

  std::mutex mutex_;
  std::condition_variable_any wake_;  // also woken by the stop
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  int pending_ = 0;                          // queued or running; guarded by mutex_
  bool started_ = false;                     // guarded by mutex_
  Jobs worker_;
};

// HotkeyWork::after_keys_released of the app's worker.
void after_keys_released(App& app, const Shortcut& pressed, std::function<void()> work);

// HotkeyWork::wait_idle of the app's worker.
void wait_for_hotkey_work(App& app);

}  // namespace morvi
