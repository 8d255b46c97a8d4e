#pragma once
// Window positions that follow from a monitor's area and scale factor, in
// physical pixels.
#include <cstdint>

#include "platform/platform.h"

namespace morvi {

// `logical` × `scale` truncated toward zero and clamped to the 32-bit range;
// a product that is not a number counts as 0.
std::int32_t scaled_pixels(double logical, double scale);

// a + b, saturated to the 32-bit range instead of wrapping.
std::int32_t add_saturated(std::int64_t a, std::int64_t b);

// The trade window: its right edge 24 logical pixels inside the monitor's
// right edge (it is 360 wide), 460 logical pixels below the monitor's top.
Point trade_window_position(const Rect& area, double scale);

}  // namespace morvi
