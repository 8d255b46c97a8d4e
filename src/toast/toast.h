#pragma once
// src/toast: short notices in the toast window, with their chime.
//
// Short notices in the toast window near the top-left corner of a monitor,
// announced by a two-note chime, shown without taking the focus.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/jobs.h"
#include "core/result.h"
#include "platform/platform.h"

namespace morvi {

class App;

struct ToastPayload {
  std::string icon;   // a name of the shared icon set ("camera", "video")
  std::string title;  // the stem of a "toast_" translation key
  std::optional<std::string> sub;
};

// {"icon", "title", "sub"} in that order; an absent `sub` is null.
OrderedJson toast_payload_json(const ToastPayload& p);

inline constexpr std::chrono::milliseconds kToastHideDelay{1800};

// The toast window's state and the threads that hide it: one per program,
// made and stopped by the application (tests make their own).
class Toasts : public OwnsThreads {
 public:
  // Waits before the hide; it returns early when quit stops the toasts,
  // and then nothing is hidden.
  using HideWait = std::function<void(const std::stop_token&)>;
  void show(App& app, Point at, ToastPayload payload, HideWait wait);
  WindowId hide_now(App& app);
  void stop(Deadline deadline) override { hiders_.stop(deadline); }
  std::size_t pending_hides() const { return hiders_.running(); }

 private:
  // Showing a toast with its generation bump, and a timer's check with its
  // hide, are each one step under this lock. Window operations are queued to
  // the main thread in call order, so a toast shown after a timer's check is
  // never hidden by that timer.
  std::mutex mutex_;
  std::uint64_t generation_ = 0;  // guarded by mutex_
  bool shown_ = false;            // guarded by mutex_
  Jobs hiders_;                   // last: joined before the rest goes
};

// Chimes, places the toast window on the monitor that holds `at` (physical
// pixels; the point only picks the monitor), fills it, shows it and hides it
// 1.8 s after the last toast. Any thread; never fails.
void show_toast(App& app, Point at, ToastPayload payload);

// The same, with the hide thread waiting on `wait` instead of the clock.
void show_toast(App& app, Point at, ToastPayload payload, std::function<void()> wait);

// Takes a toast still shown away at once; answers its window (0 when none
// was shown), so a screen grab can wait until the desktop shows it no more.
WindowId hide_toast_now(App& app);

// The chime as a complete WAV file: 180 ms of mono 16-bit PCM at 44.1 kHz,
// built once and kept for the life of the process.
const std::vector<std::uint8_t>& chime_wav();

}  // namespace morvi
