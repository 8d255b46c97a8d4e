/*
 * Synthesises a short sound in memory and runs a notice window that hides itself. Showing a toast
 * plays the sound, places and fills the window, then takes a new generation number and starts a
 * job that waits and hides the window only if that number is still the latest. Hiding early also
 * advances the number, so jobs still waiting find themselves outdated. The free functions reach
 * the application's Toasts object and differ, for showing, only in the wait they pass.
 */
#include "toast/toast.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "core/app.h"
#include "core/events.h"
#include "core/geometry.h"
#include "core/window_labels.h"

namespace morvi {

namespace {

constexpr int kSampleRate = 44100;

void put_u16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_tag(std::vector<std::uint8_t>& b, const char (&tag)[5]) { b.insert(b.end(), tag, tag + 4); }

// A tone with a 5 ms linear attack and a quadratic decay to silence.
void put_tone(std::vector<std::uint8_t>& b, float two_pi_f, int count) {
  const float n_total = static_cast<float>(count);
  for (int i = 0; i < count; ++i) {
    const float n = static_cast<float>(i);
    const float decay = 1.0f - n / n_total;
    // The attack factor reaches 1 at 44100 * 0.005 = 220.5 samples. Both tones start at zero and
    // end near it, so they join without a click. The factor 0.1 keeps peaks near 3276, well inside
    // 16 bits.
    const float s =
        std::sin(two_pi_f * n / static_cast<float>(kSampleRate)) * std::min(n / 220.5f, 1.0f) * (decay * decay) * 0.1f;
    const float scaled = std::clamp(s * 32767.0f, -32768.0f, 32767.0f);
    put_u16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(scaled)));
  }
}

std::vector<std::uint8_t> build_chime() {
  // Sample counts: 44100 * 0.07 = 3087 and 44100 * 0.11 = 4851. At two bytes a sample they make
  // 15876 data bytes, which must match what put_tone appends below.
  constexpr int kTone1 = 3087, kTone2 = 4851;
  constexpr std::uint32_t kDataBytes = (kTone1 + kTone2) * 2;
  std::vector<std::uint8_t> b;
  b.reserve(44 + kDataBytes);
  put_tag(b, "RIFF");
  // The RIFF size leaves out its own tag and size field, so it is the 44 header bytes less 8, plus
  // the data.
  put_u32(b, 36 + kDataBytes);
  put_tag(b, "WAVE");
  put_tag(b, "fmt ");
  put_u32(b, 16);
  put_u16(b, 1);  // PCM
  put_u16(b, 1);  // mono
  put_u32(b, kSampleRate);
  put_u32(b, kSampleRate * 2);
  put_u16(b, 2);
  put_u16(b, 16);
  put_tag(b, "data");
  put_u32(b, kDataBytes);
  put_tone(b, static_cast<float>(2 * std::numbers::pi * 1320), kTone1);
  put_tone(b, static_cast<float>(2 * std::numbers::pi * 1760), kTone2);
  return b;
}

}  // namespace

const std::vector<std::uint8_t>& chime_wav() {
  static const std::vector<std::uint8_t> wav = build_chime();
  return wav;
}

OrderedJson toast_payload_json(const ToastPayload& p) {
  OrderedJson j = OrderedJson::object();
  j["icon"] = p.icon;
  j["title"] = p.title;
  if (p.sub)
    j["sub"] = *p.sub;
  else
    j["sub"] = nullptr;
  return j;
}

void show_toast(App& app, Point at, ToastPayload payload) {
  app.feature_state<Toasts>().show(app, at, std::move(payload),
                                   [](const std::stop_token& stop) { sleep_unless_stopped(stop, kToastHideDelay); });
}

void show_toast(App& app, Point at, ToastPayload payload, std::function<void()> wait) {
  // The stop token is dropped here, so the given wait must return by itself; a stop is noticed
  // only afterwards.
  app.feature_state<Toasts>().show(app, at, std::move(payload),
                                   [wait = std::move(wait)](const std::stop_token&) { wait(); });
}

WindowId hide_toast_now(App& app) { return app.feature_state<Toasts>().hide_now(app); }

void Toasts::show(App& app, Point at, ToastPayload payload, HideWait wait) {
  app.platform().play_wav(chime_wav());

  // Without a window the toast is only heard: no event is sent and no hide job starts.
  if (app.native_window(kToastWindow) == 0) return;

  // When no monitor is found the window keeps its position and the toast is still shown.
  if (auto m = app.platform().monitor_at(at)) {
    const std::int32_t d = scaled_pixels(16, m->scale);
    app.move_window(kToastWindow, add_saturated(m->area.x, d), add_saturated(m->area.y, d));
  }

  app.emit_to(kToastWindow, events::toast, toast_payload_json(payload));

  std::uint64_t g;
  {
    std::lock_guard lock(mutex_);
    app.show_window(kToastWindow, App::Activation::none);
    // Suppose one toast takes 1 and a second takes 2 before the first wait ends: the first job
    // then finds 2, not its own 1, and leaves the second toast on screen.
    g = ++generation_;
    shown_ = true;
  }

  hiders_.start([this, &app, g, wait = std::move(wait)](std::stop_token stop) {
    wait(stop);
    if (stop.stop_requested()) return;  // quitting: the window goes with the program
    std::lock_guard lock(mutex_);
    if (generation_ == g) {
      app.hide_window(kToastWindow);
      shown_ = false;
    }
  });
}

WindowId Toasts::hide_now(App& app) {
  std::lock_guard lock(mutex_);
  if (!shown_) return 0;
  ++generation_;  // the pending hide has nothing left to do
  shown_ = false;
  app.hide_window(kToastWindow);
  return app.native_window(kToastWindow);
}

}  // namespace morvi
