#pragma once
// The one record through which the long-running parts of the program talk:
// each field behind its own lock, one lock held at a time (the only nesting is
// `watching` before `game`, in start_watch).
#include <cstdint>
#include <map>
#include <string>

#include "core/action.h"
#include "core/locked.h"
#include "core/game_state.h"
#include "core/geometry.h"
#include "core/wake.h"

namespace morvi {

using HotkeyMap = std::map<Action, std::string>;  // ordered by action

struct AppState {
  Locked<HotkeyMap> hotkeys;
  Locked<GameState> game;
  Locked<WindowId> game_hwnd{0};
  Locked<bool> locked{false};
  Locked<bool> watching{false};
  Locked<bool> overlay_hidden{false};
  Locked<bool> guide_off{false};
  Locked<bool> hotkeys_active{false};
  Locked<bool> focused{false};
  Locked<bool> trade_visible{false};
  Locked<bool> price_visible{false};
  Locked<bool> game_running{false};
  // Poked after each change of what the focus loop shows or hides by
  // (overlay_hidden, guide_off, trade_visible, price_visible), so it acts
  // at once rather than on a timer.
  Wake focus_inputs;
};

}  // namespace morvi
