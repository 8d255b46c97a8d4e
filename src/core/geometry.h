#pragma once
// Points, rectangles and monitors in physical pixels, and the saturating
// arithmetic that window positions are computed with.
#include <cstdint>
#include <optional>
#include <vector>

namespace morvi {

// A window as the desktop names it (an X11 window id); 0: no window.
using WindowId = std::uintptr_t;

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
  // Inside the left and top edges, outside the right and bottom ones;
  // computed wide so no edge wraps.
  bool contains(Point p) const {
    return p.x >= x && p.y >= y && static_cast<std::int64_t>(p.x) < static_cast<std::int64_t>(x) + width &&
           static_cast<std::int64_t>(p.y) < static_cast<std::int64_t>(y) + height;
  }
};
// A monitor's full area in physical pixels and its scale factor.
struct Monitor {
  Rect area;
  double scale = 1.0;
};

// `logical` × `scale` truncated toward zero and clamped to the 32-bit range;
// a product that is not a number counts as 0.
std::int32_t scaled_pixels(double logical, double scale);

// a + b, saturated to the 32-bit range instead of wrapping.
std::int32_t add_saturated(std::int64_t a, std::int64_t b);

// A monitor as the window toolkit lays it out: its top-left corner has the
// same coordinates in physical and logical pixels, its logical size is the
// physical size over its scale.
struct ScreenLayout {
  Rect logical;
  double scale = 1.0;
};

// The monitor's physical area.
Monitor physical_monitor(const ScreenLayout& s);

// A physical point as the toolkit's logical one, and back, on the monitor
// that holds it (the first monitor when none does); nullopt without any.
std::optional<Point> to_logical(const std::vector<ScreenLayout>& screens, Point physical);
std::optional<Point> to_physical(const std::vector<ScreenLayout>& screens, Point logical);

}  // namespace morvi
