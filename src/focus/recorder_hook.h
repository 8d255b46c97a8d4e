#pragma once
#include <cstdint>

namespace morvi {

class App;

// Starts, keeps or stops the replay recorder for the game window after the
// game gained or lost the focus.
void sync_recorder(App& app, bool focused, std::intptr_t game_hwnd);

}  // namespace morvi
