// Where the floating window opens, in physical pixels, for one or several monitors.

#include "flows/placement.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace wordloom {

void PrintTo(const Point& p, std::ostream* out) {
  *out << "(" << p.x << ", " << p.y << ")";
}

namespace {

struct Placement {
  const char* name;
  Point cursor;
  Rect monitor;  // the monitor the floating window is on
  Size window;
  Point expected;
};

class FloatingPlacement : public ::testing::TestWithParam<Placement> {};

TEST_P(FloatingPlacement, OpensBesideTheCursor) {
  const Placement& c = GetParam();
  EXPECT_EQ(place_beside_cursor(c.cursor, c.monitor, c.window), c.expected);
}

constexpr Rect kFullHd{0, 0, 1920, 1080};
constexpr Size kWindow{360, 420};
constexpr int kMax = std::numeric_limits<int>::max();

INSTANTIATE_TEST_SUITE_P(
    Monitors, FloatingPlacement,
    ::testing::Values(
        Placement{"BelowRightOfTheCursor", {500, 300}, kFullHd, kWindow, {510, 310}},
        Placement{"FlipsNearTheBottomRightCorner", {1800, 1000}, kFullHd, kWindow, {1430, 570}},
        Placement{"FitsExactlyAtTheEdges", {1550, 650}, kFullHd, kWindow, {1560, 660}},
        Placement{"OnePixelMoreFlips", {1551, 651}, kFullHd, kWindow, {1181, 221}},
        Placement{"FlipAboveTheTopIsRaisedToIt", {100, 100}, {0, 0, 1280, 400}, kWindow, {110, 0}},
        Placement{"NoClampAtTheRightAfterFlipping", {100, 100}, {0, 0, 300, 300}, kWindow, {0, 0}},
        // A second monitor to the right: its own bounds.
        Placement{"SecondMonitor", {2420, 300}, {1920, 0, 1920, 1080}, kWindow, {2430, 310}},
        Placement{"SecondMonitorFlips", {3800, 1000}, {1920, 0, 1920, 1080}, kWindow, {3430, 570}},
        Placement{"SecondMonitorLeftEdge", {1925, 5}, {1920, 0, 1920, 1080}, kWindow, {1935, 15}},
        // A monitor left of the origin: negative coordinates.
        Placement{"MonitorLeftOfOrigin", {-1000, 300}, {-1920, 0, 1920, 1080}, kWindow, {-990, 310}},
        Placement{"MonitorLeftOfOriginFlips", {-100, 300}, {-1920, 0, 1920, 1080}, kWindow, {-470, 310}},
        // A monitor above the primary one.
        Placement{"MonitorAbove", {300, -100}, {0, -1080, 1920, 1080}, kWindow, {310, -530}},
        // The window was last on the first monitor while the cursor is on the second: the
        // first monitor's bounds decide the flip and the lower clamp.
        Placement{"WindowStillOnTheOtherMonitor", {2420, 300}, kFullHd, kWindow, {2050, 310}},
        Placement{"WindowStillOnTheRightMonitor", {-1000, 300}, {0, 0, 1920, 1080}, kWindow, {0, 310}},
        // Scale factor 2: a 3840 x 2160 monitor and the 360 x 420 window at 720 x 840 physical pixels.
        Placement{"HiDpiBelowRight", {1000, 600}, {0, 0, 3840, 2160}, {720, 840}, {1010, 610}},
        Placement{"HiDpiFlips", {3700, 2000}, {0, 0, 3840, 2160}, {720, 840}, {2970, 1150}},
        Placement{"HiDpiSecondMonitor", {5400, 1500}, {1920, 0, 3840, 2160}, {720, 840}, {4670, 650}},
        // Extreme coordinates do not overflow.
        Placement{"HugeCursor", {kMax, kMax}, kFullHd, kWindow, {kMax - 370, kMax - 430}},
        Placement{"HugeMonitor", {kMax - 5, 0}, {0, 0, kMax, kMax}, kWindow, {kMax - 375, 10}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace wordloom
