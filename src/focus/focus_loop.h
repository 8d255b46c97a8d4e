#pragma once
// src/focus: the game window's focus and the windows shown over it.
//
// Follows the game window: whether it runs and whether it is in front, and
// shows the overlay, trade and price windows only over the game in front.
#include <cstdint>
#include <functional>
#include <optional>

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

using RecorderSync = std::function<void(App&, bool focused, std::intptr_t game_hwnd)>;

// One tick, without the sleep before it.
void focus_tick(App& app, FocusLoopState& s, const RecorderSync& sync);

// Ticks after each change the desktop tells of or the program asks for,
// and at least every five seconds (every 250 ms where the desktop tells of
// no changes), for the life of the process.
[[noreturn]] void focus_loop(App& app);

// Starts focus_loop on a thread of its own; later calls do nothing.
void start_focus_loop(App& app);

}  // namespace morvi
