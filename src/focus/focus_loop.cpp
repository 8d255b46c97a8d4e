#include "focus/focus_loop.h"

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/app.h"
#include "core/app_state.h"
#include "core/events.h"
#include "core/window_labels.h"

namespace morvi {

namespace {

constexpr std::string_view kGameTitle = "Path of Exile 2";
constexpr auto kPeriod = std::chrono::milliseconds(250);
constexpr std::uint32_t kRunningEvery = 4;
// Only a safety net: every input of a tick comes with a notice.
constexpr auto kQuietTick = std::chrono::seconds(60);
constexpr auto kSettle = std::chrono::milliseconds(10);

// The markers are ASCII and no non-ASCII character lower-cases into one of
// their letters except by adding a combining mark, so ASCII lower-casing
// finds exactly what full Unicode lower-casing would.
std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool is_running(App& app, const FocusLoopState& s) {
  if (s.current_focus) return true;
  const auto known = app.state().game_hwnd.get();
  Platform& platform = app.platform();
  if (known != 0 && platform.window_exists(known) && is_game_window(platform, known)) return true;
  return platform.find_window_titled(kGameTitle) != 0;
}

// Shows (without activating) or hides a window when its wanted state is new;
// a window that does not exist yet is tried again on the next tick.
void apply_visibility(App& app, const char* label, bool want, std::optional<bool>& shown) {
  if (shown == want) return;
  if (app.native_window(label) == 0) return;
  if (want)
    app.show_window(label, App::Activation::none);
  else
    app.hide_window(label);
  shown = want;
}

}  // namespace

bool is_game_window(Platform& platform, WindowId w) {
  if (platform.window_title(w) == kGameTitle) return true;
  const int pid = platform.window_pid(w);
  if (pid == 0) return false;
  const std::string image = ascii_lower(platform.process_image(pid));
  return image.find("path of exile 2") != std::string::npos && image.find("pathofexile") != std::string::npos;
}

void focus_tick(App& app, FocusLoopState& s, const FocusSubscribers& subscribers) {
  const WindowId overlay = app.native_window(kOverlayWindow);
  if (overlay == 0) return;
  Platform& platform = app.platform();
  AppState& state = app.state();

  if (s.tick_count++ % kRunningEvery == 0 || s.every_tick_checks_running) {
    const bool running = is_running(app, s);
    if (s.published_running != running) {
      state.game_running.set(running);
      app.emit(events::game_running, running);
      s.published_running = running;
    }
  }

  const WindowId foreground = platform.foreground_window();
  bool answer = s.current_focus;
  if (foreground != s.last_foreground && foreground != 0) {
    const WindowId main = app.native_window(kMainWindow);
    std::optional<bool> tested;
    if (main != 0 && foreground == main) {
      tested = is_game_window(platform, foreground);
    } else if (foreground == overlay || platform.window_pid(foreground) == platform.own_pid()) {
      // Our other windows (trade, price, toast, dialogs) leave the answer alone.
    } else {
      tested = is_game_window(platform, foreground);
    }
    if (tested) {
      answer = *tested;
      if (answer) state.game_hwnd.set(foreground);
    }
  }

  // A minimised or unmapped game is not in front, whatever the desktop says
  // is active (often nothing, or still the game). The foreground is looked
  // at afresh on the next tick, so the game's return counts even when the
  // same window is reported active throughout.
  bool game_hidden = false;
  if (answer) {
    const auto game = state.game_hwnd.get();
    if (game != 0 && !platform.window_shown(game) && platform.window_exists(game)) {
      answer = false;
      game_hidden = true;
    }
  }

  if (s.published_focus != answer) {
    state.focused.set(answer);
    app.emit(events::game_focus, answer);
    const FocusChange change{answer, state.game_hwnd.get()};
    for (const FocusSubscriber& tell : subscribers) tell(app, change);
    s.published_focus = answer;
  }

  s.current_focus = answer;
  const bool hidden = state.overlay_hidden.get();
  const bool guide_off = state.guide_off.get();
  apply_visibility(app, kOverlayWindow, answer && !hidden && !guide_off, s.overlay_shown);
  apply_visibility(app, kTradeWindow, answer && state.trade_visible.get(), s.trade_shown);
  apply_visibility(app, kPriceWindow, answer && state.price_visible.get(), s.price_shown);

  s.last_foreground = game_hidden ? 0 : foreground;
}

void focus_loop(App& app, FocusSubscribers subscribers, const std::stop_token& stop) {
  FocusLoopState s;
  Wake& inputs = app.state().focus_inputs;
  // Where the desktop tells of window changes, a tick comes after each of
  // them or of the program's own wishes, and a quiet desktop wakes the loop
  // only every kQuietTick; elsewhere it ticks every kPeriod.
  s.every_tick_checks_running = app.platform().notify_window_changes([&inputs] { inputs.poke(); });
  std::uint64_t seen = inputs.count();
  while (!stop.stop_requested()) {
    if (s.every_tick_checks_running) {
      const std::uint64_t now = inputs.wait(seen, kQuietTick);
      if (now != seen) {
        // Changes come in bursts (a window mapped, raised and focused): one
        // tick takes them all.
        if (!sleep_unless_stopped(stop, kSettle)) break;
        seen = inputs.count();
      }
    } else if (!sleep_unless_stopped(stop, kPeriod)) {
      break;
    }
    if (stop.stop_requested()) break;
    focus_tick(app, s, subscribers);
  }
}

void FocusLoopThread::start(App& app, FocusSubscribers subscribers) {
  std::call_once(started_, [&] {
    app_ = &app;
    thread_.start([&app, subscribers = std::move(subscribers)](std::stop_token stop) mutable {
      focus_loop(app, std::move(subscribers), stop);
    });
  });
}

void FocusLoopThread::stop(Deadline deadline) {
  thread_.request_stop();
  // start and stop both run on the main thread, so app_ is settled here.
  if (app_) app_->state().focus_inputs.poke();
  thread_.stop(deadline);
}

void start_focus_loop(App& app, FocusSubscribers subscribers) {
  app.feature_state<FocusLoopThread>().start(app, std::move(subscribers));
}

}  // namespace morvi
