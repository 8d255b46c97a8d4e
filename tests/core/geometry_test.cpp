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
      {{0, 0, 2560, 1440}, 1.5, {1984, 690}},          {{0, 0, 1920, 1080}, 1.0, {1536, 460}},
      {{1920, 0, 3840, 2160}, 2.0, {5760 - 768, 920}}, {{-1280, -200, 1280, 1024}, 1.25, {-480, 375}},
      {{0, 0, 1366, 768}, 1.1, {1366 - 422, 506}},  // 422.4 and 506.0..: truncated
      {{0, 0, 1000, 800}, -1.0, {1384, -460}},      // truncation is toward zero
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
      {16, 1.0, 16},    {16, 1.25, 20}, {16, 1.5, 24},       {16, 2.0, 32},        {16, 1.99, 31},
      {16, -1.99, -31}, {16, kNaN, 0},  {16, kInf, kIntMax}, {16, -kInf, kIntMin}, {16, 1e12, kIntMax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    EXPECT_EQ(scaled_pixels(c.logical, c.scale), c.expected);
  }
}

// Two monitors of different scale, the scaled one right of the origin, and
// a third above-left at a negative position.
const std::vector<ScreenLayout> kDesk = {
    {{0, 0, 1920, 1080}, 1.0},        // physical 1920 x 1080 at 0,0
    {{1920, 0, 1280, 720}, 1.5},      // physical 1920 x 1080 at 1920,0
    {{-1280, -1440, 1280, 720}, 2.0}  // physical 2560 x 1440 at -1280,-1440
};

TEST(ScreenLayout, PhysicalPointsLandOnTheirOwnMonitorAtItsScale) {
  EXPECT_EQ(physical_monitor(kDesk[1]).area, (Rect{1920, 0, 1920, 1080}));
  EXPECT_EQ(physical_monitor(kDesk[2]).area, (Rect{-1280, -1440, 2560, 1440}));
  struct Case {
    Point physical, logical;
  };
  const Case cases[] = {
      {{100, 200}, {100, 200}},  // unscaled
      {{1920, 0}, {1920, 0}},    // the scaled monitor's corner
      {{1920 + 300, 150}, {1920 + 200, 100}},
      {{-1280 + 500, -1440 + 100}, {-1280 + 250, -1440 + 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.physical.x);
    EXPECT_EQ(to_logical(kDesk, c.physical), c.logical);
    EXPECT_EQ(to_physical(kDesk, c.logical), c.physical);
  }
  // Its last pixel is still its own (a logical pixel covers 1.5 physical ones).
  EXPECT_EQ(to_logical(kDesk, {3839, 1079}), (Point{1920 + 1279, 719}));
  // Off every monitor: the first one's scale; no monitor at all: nothing.
  EXPECT_EQ(to_logical(kDesk, {5000, 5000}), (Point{5000, 5000}));
  EXPECT_EQ(to_logical({}, {1, 1}), std::nullopt);
}

}  // namespace
}  // namespace morvi
