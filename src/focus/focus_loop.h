#pragma once
// src/focus: the game window's focus and the windows shown over it.
//
// Follows the game window: whether it runs and whether it is in front, and
// shows the overlay, trade and price windows only over the game in front.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "core/jobs.h"
#include "platform/platform.h"

namespace morvi {

class App;

// The window title of the game, or its process image naming both markers.
bool is_game_window(Platform& platform, WindowId w);

// What the loop carries from one tick to the next.
struct FocusLoopState {
  WindowId last_foreground = 0;
  bool current_focus = false;
  std::optional<bool> published_focus;
  std::optional<bool> published_running;
  std::optional<bool> overlay_shown;
  std::optional<bool> trade_shown;
  std::optional<bool> price_shown;
  std::uint32_t tick_count = 0;
  // Ticks come on the desktop's notices, seldom: whether the game runs is
  // looked at in each of them rather than in every fourth.
  bool every_tick_checks_running = false;
};

// A change of the answer: whether the game is in front, and its window (the
// last one seen in front, kept when it goes behind).
struct FocusChange {
  bool focused = false;
  WindowId game_hwnd = 0;
};

// Told of each change on the loop's thread, after the state and the pages
// are; work for the main thread is posted from there. The list is made by
// src/app, so this folder names none of the features that follow the focus.
using FocusSubscriber = std::function<void(App& app, const FocusChange& change)>;
using FocusSubscribers = std::vector<FocusSubscriber>;

// One tick, without the sleep before it; the subscribers are told in their order.
void focus_tick(App& app, FocusLoopState& s, const FocusSubscribers& subscribers);

// Ticks after each change the desktop tells of or the program asks for,
// and at least every five seconds (every 250 ms where the desktop tells of
// no changes), until `stop` is asked and the app's focus_inputs poked.
void focus_loop(App& app, FocusSubscribers subscribers, const std::stop_token& stop = {});

// The loop's thread: one per program, made and stopped by the application.
class FocusLoopThread : public OwnsThreads {
 public:
  // Starts focus_loop on the thread; later calls do nothing.
  void start(App& app, FocusSubscribers subscribers);
  // Wakes the loop from its wait and joins it: no tick comes after.
  void stop(Deadline deadline) override;

 private:
  std::once_flag started_;
  App* app_ = nullptr;  // set once, by start
  Jobs thread_;
};

// FocusLoopThread::start of the app's loop.
void start_focus_loop(App& app, FocusSubscribers subscribers);

}  // namespace morvi
