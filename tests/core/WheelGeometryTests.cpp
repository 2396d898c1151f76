/*
 * Checks the arithmetic of a radial menu: how a circle splits into slices, which slice a pointer
 * offset selects, and where the menu's centre may sit on a screen. Angles are radians with y
 * pointing down, so they grow clockwise, and slice 0 is centred straight up at -pi / 2. The tests
 * share only constants and two small helpers, so they can run in any order.
 */
#include "core/WheelGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace vantory;

namespace {

constexpr double pi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The dimensions the wheel panel hit-tests with.
WheelGeometry panel(std::int64_t n) {
    // Slice count, dead-zone radius, outer radius and hysteresis in degrees. HitTest's literals
    // depend on these: 51.9 and 52 straddle the dead-zone edge, and 32 and 35 the point where
    // hysteresis gives way.
    return {n, 52, 232, 4};
}

// An offset of length r at deg degrees clockwise from straight up, in the y-down frame.
Point clockwiseFromTop(double deg, double r = 100) {
    // Zero radians points right, so a quarter turn is taken off to start at the top: 90 degrees
    // gives a = 0 and the point {100, 0}.
    const double a = deg * pi / 180 - pi / 2;
    return {r * std::cos(a), r * std::sin(a)};
}

} // namespace

TEST(WheelGeometry, EffectiveCountAndSpan) {
    struct Case {
        std::int64_t count;
        std::int64_t effective;
        double span;
    } cases[] = {
        {std::numeric_limits<std::int64_t>::min(), 1, 2 * pi},
        {-3, 1, 2 * pi},
        {0, 1, 2 * pi},
        {1, 1, 2 * pi},
        {2, 2, pi},
        {6, 6, pi / 3},
    };
    for (const auto& c : cases) {
        const WheelGeometry g = panel(c.count);
        EXPECT_EQ(g.effectiveSliceCount(), c.effective) << c.count;
        EXPECT_DOUBLE_EQ(g.sliceSpan(), c.span) << c.count;
    }
}

// After wrapping, slice i is centred at -pi / 2 + i * span. With six slices -1 becomes 5, whose
// centre is -pi / 2 + 5 * pi / 3 = 7 * pi / 6; results are not folded back into -pi..pi.
TEST(WheelGeometry, SliceAnglesWrapAnyIndex) {
    struct Case {
        std::int64_t count, index;
        WheelGeometry::SliceAngles expected;
    } cases[] = {
        {1, 0, {-3 * pi / 2, pi / 2, -pi / 2}},
        {1, 7, {-3 * pi / 2, pi / 2, -pi / 2}},
        {6, 0, {-2 * pi / 3, -pi / 3, -pi / 2}},
        {6, 6, {-2 * pi / 3, -pi / 3, -pi / 2}},
        {6, -1, {pi, 4 * pi / 3, 7 * pi / 6}},
        {6, 5, {pi, 4 * pi / 3, 7 * pi / 6}},
        {4, 1, {-pi / 4, pi / 4, 0}},
        {4, std::numeric_limits<std::int64_t>::min(), {-3 * pi / 4, -pi / 4, -pi / 2}},
        // No slices draws as one whole-circle slice instead of dividing by zero.
        {0, 3, {-3 * pi / 2, pi / 2, -pi / 2}},
        {-2, -1, {-3 * pi / 2, pi / 2, -pi / 2}},
    };
    for (const auto& c : cases) {
        const auto a = panel(c.count).angles(c.index);
        EXPECT_NEAR(a.start, c.expected.start, 1e-12) << c.count << "/" << c.index;
        EXPECT_NEAR(a.end, c.expected.end, 1e-12) << c.count << "/" << c.index;
        EXPECT_NEAR(a.mid, c.expected.mid, 1e-12) << c.count << "/" << c.index;
    }
}

TEST(WheelGeometry, PointAlongSliceCentreLine) {
    const WheelGeometry g{4, 68, 216, 4};
    struct Case {
        std::int64_t slice;
        // Not clamped: the radius is 68 + t * (216 - 68), so 0.5 gives 142 and 2 gives 364.
        double t;
        Point expected;
    } cases[] = {
        {0, 0, {0, -68}},   // dead-zone edge, straight up
        {0, 1, {0, -216}},  // outer edge
        {1, 0.5, {142, 0}}, // right, half-way
        {2, 1, {0, 216}},   // bottom
        {3, 2, {-364, 0}},  // beyond the ring extrapolates
        {-1, 0, {-68, 0}},  // wraps to slice 3
    };
    for (const auto& c : cases) {
        const Point p = g.point(c.slice, c.t);
        EXPECT_NEAR(p.x, c.expected.x, 1e-9) << c.slice << "@" << c.t;
        EXPECT_NEAR(p.y, c.expected.y, 1e-9) << c.slice << "@" << c.t;
    }
}

TEST(WheelGeometry, HitTest) {
    struct Case {
        const char* what;
        std::int64_t count;
        Point offset;
        // This slice is kept while the pointer is within half a span plus the hysteresis of its
        // centre: with six slices 30 + 4 = 34 degrees, so 32 stays in slice 0 and 35 moves on. An
        // index outside 0..count-1 is ignored.
        std::optional<std::int64_t> previous;
        // Empty means no slice. Unlike angles(), sliceIndex does not turn a count of 0 into one
        // whole slice. A NaN coordinate selects nothing, while an infinite one can still have a
        // direction.
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"just inside the dead zone", 6, {0, -51.9}, {}, {}},
        {"on the dead-zone edge", 6, {0, -52}, {}, 0},
        {"centre", 6, {0, 0}, {}, {}},
        {"straight up", 6, {0, -100}, {}, 0},
        {"far beyond the ring", 6, {0, -5000}, {}, 0},
        {"right", 4, {100, 0}, {}, 1},
        {"bottom", 4, {0, 100}, {}, 2},
        {"left", 4, {-100, 0}, {}, 3},
        {"just left of the top", 4, {-1, -100}, {}, 0},
        {"boundary goes clockwise", 4, {100, -100}, {}, 1},
        {"boundary keeps previous", 4, {100, -100}, 0, 0},
        {"32 degrees, nothing before", 6, clockwiseFromTop(32), {}, 1},
        {"32 degrees, within hysteresis", 6, clockwiseFromTop(32), 0, 0},
        {"35 degrees, past hysteresis", 6, clockwiseFromTop(35), 0, 1},
        {"hysteresis across the top, from 0", 6, clockwiseFromTop(-32), 0, 0},
        {"hysteresis across the top, from 5", 6, clockwiseFromTop(333), 5, 5},
        {"past hysteresis across the top", 6, clockwiseFromTop(335), 5, 0},
        {"previous == count ignored", 6, clockwiseFromTop(32), 6, 1},
        {"previous negative ignored", 6, clockwiseFromTop(32), -1, 1},
        {"previous left far behind", 6, clockwiseFromTop(180), 0, 3},
        {"one slice owns the circle", 1, {0, 100}, {}, 0},
        {"one slice, stale previous", 1, {-70, 10}, 3, 0},
        {"no slices", 0, {0, -100}, {}, {}},
        {"negative count", -4, {0, -100}, 0, {}},
        {"NaN offset", 6, {kNaN, 100}, {}, {}},
        {"infinite and NaN offset", 6, {kInf, kNaN}, 0, {}},
        {"infinite offset", 4, {kInf, 0}, {}, 1},
        // Just before the boundary left of the top, where g / span rounds up to the count.
        {"quotient rounding up to the count is slice 0",
         6,
         {-50.000000000000135, -86.602540378443777},
         {},
         0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(panel(c.count).sliceIndex(c.offset, c.previous), c.expected) << c.what;

    // A wide hysteresis keeps the last slice for a pointer just right of the top: the angle from
    // its centre, -290 degrees, is read as +70.
    EXPECT_EQ((WheelGeometry{6, 52, 232, 45}).sliceIndex(clockwiseFromTop(10), 5), 5);
    // The reach is now 30 + 35 = 65 degrees, short of 70; with 45 it was 75.
    EXPECT_EQ((WheelGeometry{6, 52, 232, 35}).sliceIndex(clockwiseFromTop(10), 5), 0);
}

TEST(WheelGeometry, AimAngleNeedsEightPoints) {
    // The threshold of 8 is inclusive and separate from the dead zone of 52, so an offset can have
    // an aim angle while sliceIndex gives nothing for it.
    const WheelGeometry g = panel(6);
    EXPECT_EQ(g.aimAngle({7.99, 0}), std::nullopt);
    EXPECT_EQ(g.aimAngle({0, 0}), std::nullopt);
    EXPECT_EQ(g.aimAngle({kNaN, 0}), std::nullopt);
    EXPECT_DOUBLE_EQ(*g.aimAngle({8, 0}), 0);
    EXPECT_DOUBLE_EQ(*g.aimAngle({0, -8}), -pi / 2); // straight up is not shifted to 0
    EXPECT_DOUBLE_EQ(*g.aimAngle({-10, 10}), 3 * pi / 4);
    // The fields play no part.
    EXPECT_EQ(WheelGeometry{}.aimAngle({0, 9}), g.aimAngle({0, 9}));
}

TEST(WheelGeometry, ClampedCenter) {
    const Rect screen{0, 0, 1440, 900}; // inset 317 with diameter 610 and margin 12
    struct Case {
        const char* what;
        Point desired;
        Rect bounds;
        Point expected;
    } cases[] = {
        {"well inside", {720, 450}, screen, {720, 450}},
        {"on the inset line", {317, 583}, screen, {317, 583}},
        {"near the right edge", {1400, 450}, screen, {1123, 450}},
        {"near the bottom left", {5, 890}, screen, {317, 583}},
        {"outside the bounds", {-200, -50}, screen, {317, 317}},
        {"offset bounds", {100, 100}, {1440, -200, 1920, 1080}, {1757, 117}},
        {"narrow bounds take midX", {10, 10}, {0, 0, 600, 900}, {300, 317}},
        {"short bounds take midY", {1000, 10}, {0, 0, 1440, 630}, {1000, 315}},
        {"exactly 2 x inset wide", {10, 500}, {0, 0, 634, 900}, {317, 500}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WheelGeometry::clampedCenter(c.desired, 610, c.bounds, 12), c.expected) << c.what;
}

TEST(WheelGeometry, EqualityComparesAllFourFields) {
    const WheelGeometry g = panel(6);
    EXPECT_EQ(g, panel(6));
    EXPECT_NE(g, panel(5));
    EXPECT_NE(g, (WheelGeometry{6, 52, 232, 5}));
    EXPECT_NE(g, (WheelGeometry{6, 52, 216, 4}));
    EXPECT_NE(g, (WheelGeometry{6, 68, 232, 4}));
    // Fields compare as numbers, not bytes: both zeros are equal, and a NaN field makes a geometry
    // differ even from itself.
    EXPECT_EQ((WheelGeometry{6, 0.0, 232, 4}), (WheelGeometry{6, -0.0, 232, 4}));
    const WheelGeometry withNan{6, kNaN, 232, 4};
    EXPECT_NE(withNan, withNan);
}
