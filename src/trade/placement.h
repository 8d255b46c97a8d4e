#pragma once
#include "core/geometry.h"

namespace morvi {

// The trade window: its right edge 24 logical pixels inside the monitor's
// right edge (it is 360 wide), 460 logical pixels below the monitor's top.
Point trade_window_position(const Rect& area, double scale);

}  // namespace morvi
