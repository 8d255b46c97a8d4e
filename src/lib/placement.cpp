/*
 * Computes window positions in floating point or 64-bit integers and narrows them to 32 bits only
 * after clamping, so extreme coordinates or scale factors stop at the edge of the range instead of
 * wrapping.
 */
#include "lib/placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvi {

namespace {
constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
}  // namespace

std::int32_t scaled_pixels(double logical, double scale) {
  const double v = logical * scale;
  // NaN would fail both range tests below and reach the cast, which is undefined for it.
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(kMin)) return static_cast<std::int32_t>(kMin);
  if (v >= static_cast<double>(kMax)) return static_cast<std::int32_t>(kMax);
  return static_cast<std::int32_t>(std::trunc(v));
}

std::int32_t add_saturated(std::int64_t a, std::int64_t b) {
  return static_cast<std::int32_t>(std::clamp(a + b, kMin, kMax));
}

Point trade_window_position(const Rect& area, double scale) {
  // Monitor coordinates and the clamped products fit in 32 bits each, so
  // their sums cannot overflow 64 bits.
  const std::int64_t right = static_cast<std::int64_t>(area.x) + area.width;
  // On a 1920 wide monitor at (0, 0) with scale 1.25, x is 1920 - 480 = 1440 and y is 0 + 575 =
  // 575.
  return {add_saturated(right, -static_cast<std::int64_t>(scaled_pixels(384, scale))),
          add_saturated(area.y, scaled_pixels(460, scale))};
}

}  // namespace morvi
