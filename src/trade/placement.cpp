#include "trade/placement.h"

namespace morvi {

Point trade_window_position(const Rect& area, double scale) {
  // Monitor coordinates and the clamped products fit in 32 bits each, so
  // their sums cannot overflow 64 bits.
  const std::int64_t right = static_cast<std::int64_t>(area.x) + area.width;
  return {add_saturated(right, -static_cast<std::int64_t>(scaled_pixels(384, scale))),
          add_saturated(area.y, scaled_pixels(460, scale))};
}

}  // namespace morvi
