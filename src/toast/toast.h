#pragma once
// src/toast: short notices in the toast window, with their chime.
//
// Short notices in the toast window near the top-left corner of a monitor,
// announced by a two-note chime, shown without taking the focus.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
