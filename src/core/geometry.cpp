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
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(kMin)) return static_cast<std::int32_t>(kMin);
  if (v >= static_cast<double>(kMax)) return static_cast<std::int32_t>(kMax);
  return static_cast<std::int32_t>(std::trunc(v));
}

std::int32_t add_saturated(std::int64_t a, std::int64_t b) {
  return static_cast<std::int32_t>(std::clamp(a + b, kMin, kMax));
}

}  // namespace morvi
