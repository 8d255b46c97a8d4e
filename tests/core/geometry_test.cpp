#include "core/geometry.h"
#include "trade/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace morvi {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

TEST(TradeWindowPosition, RightEdgeAndBelowTheTop) {
  struct Case {
    Rect area;
    double scale;
    Point expected;
  };
  const Case cases[] = {
      {{0, 0, 2560, 1440}, 1.5, {1984, 690}},
      {{0, 0, 1920, 1080}, 1.0, {1536, 460}},
      {{1920, 0, 3840, 2160}, 2.0, {5760 - 768, 920}},
      {{-1280, -200, 1280, 1024}, 1.25, {-480, 375}},
      {{0, 0, 1366, 768}, 1.1, {1366 - 422, 506}},  // 422.4 and 506.0..: truncated
      {{0, 0, 1000, 800}, -1.0, {1384, -460}},       // truncation is toward zero
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    EXPECT_EQ(trade_window_position(c.area, c.scale), c.expected);
  }
}

TEST(TradeWindowPosition, ScalesThatAreNoNumberOrHugeClamp) {
  EXPECT_EQ(trade_window_position({100, 50, 1920, 1080}, kNaN), (Point{2020, 50}));
  EXPECT_EQ(trade_window_position({0, 0, 1920, 1080}, kInf), (Point{1920 - kIntMax, kIntMax}));
  EXPECT_EQ(trade_window_position({0, 0, 1920, 1080}, 1e300), (Point{1920 - kIntMax, kIntMax}));
  // The sums saturate rather than wrap around.
  EXPECT_EQ(trade_window_position({0, 10, 1920, 1080}, 1e300), (Point{1920 - kIntMax, kIntMax}));
  EXPECT_EQ(trade_window_position({0, 0, 1920, 1080}, -kInf), (Point{kIntMax, kIntMin}));
  EXPECT_EQ(trade_window_position({-100, -10, 0, 1080}, -kInf), (Point{kIntMax - 99, kIntMin}));
}

TEST(ScaledPixels, TruncatesTowardZeroAndSaturates) {
  struct Case {
    double logical, scale;
    int expected;
  };
  const Case cases[] = {
      {16, 1.0, 16}, {16, 1.25, 20}, {16, 1.5, 24}, {16, 2.0, 32}, {16, 1.99, 31},
      {16, -1.99, -31}, {16, kNaN, 0}, {16, kInf, kIntMax}, {16, -kInf, kIntMin}, {16, 1e12, kIntMax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    EXPECT_EQ(scaled_pixels(c.logical, c.scale), c.expected);
  }
}

}  // namespace
}  // namespace morvi
