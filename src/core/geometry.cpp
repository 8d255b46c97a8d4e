/*
 * Converts points between logical and physical pixels on a desktop whose monitors may differ in
 * scale. A conversion picks the monitor that holds the point, scales only the offset from that
 * monitor's corner, and adds the corner back unscaled. Results outside the 32-bit range end at its
 * limits instead of wrapping.
 */
#include "core/geometry.h"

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
  // NaN compares false with both limits below and would reach the cast, which is undefined for it.
  if (std::isnan(v)) return 0;
  // Casting an out-of-range double is undefined as well, so both limits are handled before the
  // cast.
  if (v <= static_cast<double>(kMin)) return static_cast<std::int32_t>(kMin);
  if (v >= static_cast<double>(kMax)) return static_cast<std::int32_t>(kMax);
  return static_cast<std::int32_t>(std::trunc(v));
}

std::int32_t add_saturated(std::int64_t a, std::int64_t b) {
  return static_cast<std::int32_t>(std::clamp(a + b, kMin, kMax));
}

Monitor physical_monitor(const ScreenLayout& s) {
  // Rounded: a 1280-pixel-wide logical screen at 1.5 is 1920 pixels, never 1919.
  auto size = [&](int logical) { return scaled_pixels(std::round(logical * s.scale), 1.0); };
  return {{s.logical.x, s.logical.y, size(s.logical.width), size(s.logical.height)}, s.scale};
}

namespace {

// From a monitor's corner, the offset scaled by `factor`.
Point scaled_from(const Rect& area, Point p, double factor) {
  // The subtraction is done in double, where two far-apart ints cannot overflow. With the corner
  // at 1920, x 2020 and factor 1.5, the offset 100 becomes 150 and the result is 2070.
  return {add_saturated(area.x, scaled_pixels(static_cast<double>(p.x) - area.x, factor)),
          add_saturated(area.y, scaled_pixels(static_cast<double>(p.y) - area.y, factor))};
}

}  // namespace

std::optional<Point> to_logical(const std::vector<ScreenLayout>& screens, Point physical) {
  if (screens.empty()) return std::nullopt;
  const ScreenLayout* on = &screens.front();
  for (const auto& s : screens)
    if (physical_monitor(s).area.contains(physical)) {
      on = &s;
      break;
    }
  // A zero or negative scale counts as 1, which also avoids dividing by zero.
  return scaled_from(on->logical, physical, on->scale > 0 ? 1.0 / on->scale : 1.0);
}

std::optional<Point> to_physical(const std::vector<ScreenLayout>& screens, Point logical) {
  if (screens.empty()) return std::nullopt;
  const ScreenLayout* on = &screens.front();
  // Here the logical areas are searched, in to_logical the physical ones; the first match wins.
  for (const auto& s : screens)
    if (s.logical.contains(logical)) {
      on = &s;
      break;
    }
  return scaled_from(on->logical, logical, on->scale > 0 ? on->scale : 1.0);
}

}  // namespace morvi
