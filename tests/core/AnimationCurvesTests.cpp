#include "core/AnimationCurves.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantory;

TEST(AnimationCurves, SpringsStartAtRestAndSettleOnTheTarget) {
    struct Case {
        double response, damping;
    } cases[] = {{0.22, 0.82}, {0.13, 0.82}, {0.14, 0.82}, {0.2, 0.86}, {0.3, 1.0}, {0.3, 1.4}};
    for (const auto& c : cases) {
        SpringCurve spring{c.response, c.damping};
        EXPECT_EQ(spring.value(0), 0);
        // No velocity at the start: the first millisecond barely moves.
        EXPECT_LT(spring.value(0.001), 0.01);
        double settle = spring.settlingTime();
        EXPECT_GT(settle, 0);
        EXPECT_LT(settle, 4 * c.response) << c.response << " " << c.damping;
        for (double t = settle; t < settle + 2; t += 0.001)
            ASSERT_LT(std::abs(spring.value(t) - 1), 1e-3) << t;
        EXPECT_GE(std::abs(spring.value(settle * 0.9) - 1), 1e-3 * 0.5);
        // An underdamped spring overshoots, a critically or overdamped one never does.
        double peak = 0;
        for (double t = 0; t < 2; t += 0.0005)
            peak = std::max(peak, spring.value(t));
        if (c.damping < 1)
            EXPECT_GT(peak, 1) << c.damping;
        else
            EXPECT_LE(peak, 1 + 1e-12) << c.damping;
    }
    // 1 - e^{-z w0 t} (cos wd t + z w0 / wd sin wd t) with w0 = 2 pi / 0.22, wd = w0 sqrt(1 - z^2).
    SpringCurve toggle{0.22, 0.82};
    EXPECT_NEAR(toggle.value(0.11), 0.91095, 1e-4);
}

TEST(AnimationCurves, EaseOutRisesFastAndLandsOnTime) {
    auto curve = easeOut(0.16);
    EXPECT_EQ(curve.value(0), 0);
    EXPECT_EQ(curve.value(0.16), 1);
    EXPECT_EQ(curve.value(1), 1);
    double previous = 0;
    for (double t = 0.004; t < 0.16; t += 0.004) {
        double v = curve.value(t);
        EXPECT_GT(v, previous);
        EXPECT_GT(v, t / 0.16) << "ease-out runs ahead of linear";
        previous = v;
    }
    // Halfway in time: x(t) = 1.74 t^2 - 0.74 t^3 = 0.5 at t = 0.6257, where y = 3t^2 - 2t^3.
    EXPECT_NEAR(curve.value(0.08), 0.6846, 1e-3);
}
