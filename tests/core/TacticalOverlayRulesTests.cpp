/*
 * Checks the sizing, placing and opacity rules of pinned image panels as plain functions of
 * numbers, without opening a window.
 */
#include "core/TacticalOverlayRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantory {
namespace {

// The scale is 420 over the longer side, at most 1: 4000 by 3000 times 0.105 gives 420 by 315. The
// minimum of 180 by 120 is applied afterwards and may change the proportions.
TEST(GlassPinRules, PanelSizeKeepsTheLongerSideWithinTheLimitAndNeverGrowsAnImage) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Size image;
        Size expected;
    } cases[] = {
        {"a large capture shrinks to 420 on its longer side", {4000, 3000}, {420, 315}},
        {"a tall capture shrinks by its height", {1000, 2000}, {210, 420}},
        {"a small capture keeps its scale and takes the minimum", {100, 50}, {180, 120}},
        {"no width: the stand-in size", {0, 500}, {320, 220}},
        {"a negative width: the stand-in size", {-10, 500}, {320, 220}},
        {"an unreadable width: the stand-in size", {nan, 500}, {320, 220}},
        {"an unreadable height: the minimum height", {300, nan}, {300, 120}},
        {"a scaled half rounds away from zero", {401, 200.5}, {401, 201}},
        {"exactly the limit stays", {420, 420}, {420, 420}},
        {"a thin strip keeps the minimum height", {2000, 10}, {420, 120}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glasspin::panelSize(c.image), c.expected) << c.name;
}

TEST(GlassPinRules, PanelFrameIsCentredOnThePointerEvenOffScreen) {
    // The scaled size comes first, then half of it is taken off: 1000 - 210 and 500 - 157.5.
    EXPECT_EQ(glasspin::panelFrame({4000, 3000}, {1000, 500}), Rect(790, 342.5, 420, 315));
    EXPECT_EQ(glasspin::panelFrame({100, 50}, {5, -3}), Rect(-85, -63, 180, 120));
}

// Above 0.85 leads to 0.72, above 0.55 to 0.42, and anything else back to 0.96, so values between
// the steps join the cycle too.
TEST(GlassPinRules, NextOpacityCyclesThroughThreeStepsWithStrictThresholds) {
    struct Case {
        double from, to;
    } cases[] = {{0.96, 0.72},   {0.72, 0.42}, {0.42, 0.96},   {0.85, 0.42},
                 {0.8501, 0.72}, {0.55, 0.96}, {0.5501, 0.42}, {0, 0.96}};
    for (const auto& c : cases)
        EXPECT_EQ(glasspin::nextOpacity(c.from), c.to) << c.from;
}

} // namespace
} // namespace vantory
