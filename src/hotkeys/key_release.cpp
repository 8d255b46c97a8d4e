#include "hotkeys/key_release.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/app.h"
#include "core/worker_pool.h"

namespace morvi {

namespace {

// A hand holds a key 100–200 ms; a second is far beyond a press.
constexpr auto kReleaseLimit = std::chrono::milliseconds(1000);

std::mutex pending_mutex;
std::condition_variable pending_cv;
int pending = 0;

WorkerPool& worker() {
  static WorkerPool pool(1);  // one at a time: lines are typed in press order
  return pool;
}

}  // namespace

void after_keys_released(App& app, const Shortcut& pressed, std::function<void()> work) {
  {
    std::lock_guard lock(pending_mutex);
    ++pending;
  }
  worker().submit([&app, pressed, work = std::move(work)] {
    (void)app.platform().wait_keys_released(pressed, kReleaseLimit);
    work();
    {
      std::lock_guard lock(pending_mutex);
      --pending;
    }
    pending_cv.notify_all();
  });
}

void wait_for_hotkey_work() {
  std::unique_lock lock(pending_mutex);
  pending_cv.wait(lock, [] { return pending == 0; });
}

}  // namespace morvi
