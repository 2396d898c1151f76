#include "core/WheelWedgeShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vantory;

namespace {
constexpr double pi = std::numbers::pi;
double deg(double d) {
    return d * pi / 180;
}
WheelWedgeShape slice(int index, int count, double corner = 14, double gap = 3, double ri = 90,
                      double ro = 216) {
    double span = 2 * pi / count, start = -pi / 2 - span / 2 + index * span;
    return {start, start + span, ri, ro, corner, gap};
}
} // namespace

TEST(WheelWedgeShape, ShrinksTheCornerRadiusByTheFixedFactorUntilItFits) {
    // A ring too narrow for any rounded corner walks the whole sequence down to sharp corners.
    WheelWedgeShape narrow{deg(-30), deg(30), 90, 216, 14, 0};
    narrow.outerRadius = 90 + 2 * 14 + 4; // the starting radius stays 14
    narrow.endAngle = narrow.startAngle + deg(0.0001);
    auto tries = narrow.fitTries();
    const double expected[] = {14,     10.08,  7.2576, 5.2255, 3.7623, 2.7089,
                               1.9504, 1.4043, 1.0111, 0.728,  0};
    ASSERT_EQ(tries.size(), std::size(expected));
    for (std::size_t i = 0; i < tries.size(); ++i)
        EXPECT_NEAR(tries[i], expected[i], 1e-4) << i;

    struct Case {
        const char* what;
        WheelWedgeShape shape;
        std::optional<double> fitted;
        std::size_t tries;
    } cases[] = {
        {"wide slice keeps the wanted radius", slice(0, 6), 14, 1},
        {"radius capped at half the ring less 2", slice(0, 1, 80, 0), 61, 1},
        {"ring of 4 points starts sharp", {0, deg(90), 100, 104, 14, 0}, 0, 1},
        {"inner radius 0 is empty", {0, deg(90), 0, 200, 14, 0}, std::nullopt, 1},
        {"inner radius at the edge offset is empty", {0, deg(90), 4, 200, 0, 4.5}, std::nullopt, 1},
        {"inner radius just past the edge offset", {0, deg(180), 4, 200, 0, 4.4}, 0, 1},
        {"too narrow for the gap is empty", {0, deg(2), 90, 216, 14, 3}, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.shape.fittedCornerRadius(), c.fitted) << c.what;
        if (c.fitted) {
            EXPECT_EQ(c.shape.fitTries().size(), c.tries) << c.what;
        }
        EXPECT_EQ(c.shape.path({0, 0, 100, 100}).empty(), !c.fitted) << c.what;
    }
    // Sixty-one points need fifteen tries to reach sharp corners.
    WheelWedgeShape big{0, deg(1e-4), 90, 216, 61, 0};
    EXPECT_EQ(big.fitTries().size(), 15u);
    EXPECT_EQ(big.fittedCornerRadius(), 0);

    // A slice just wide enough keeps the largest radius of the sequence that passes.
    auto fitted = slice(0, 24, 14, 3).fittedCornerRadius();
    ASSERT_TRUE(fitted);
    WheelWedgeShape tight = slice(0, 24, 14, 3);
    tight.cornerRadius = *fitted / 0.72;
    EXPECT_NEAR(*tight.fittedCornerRadius(), *fitted, 1e-9);
}

TEST(WheelWedgeShape, GapIsAStripOfConstantWidth) {
    EXPECT_NEAR(slice(0, 6).edgeOffset(), 153 * std::sin(deg(1.5)), 1e-12);
    EXPECT_NEAR(slice(0, 6).edgeOffset(), 4.005, 1e-3);
    EXPECT_EQ(slice(0, 6, 14, 0).edgeOffset(), 0);
    EXPECT_EQ(slice(0, 6, 14, -2).edgeOffset(), 0);

    // The straight edges of two neighbours stay 2h apart from the inner to the outer arc.
    const Rect rect{0, 0, 560, 610};
    const Point c = rect.center();
    auto first = slice(0, 6).path(rect), second = slice(1, 6).path(rect);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    // first: T3 (end of the corner arc after the outer arc) and T4; second: T1 and T2.
    Point t3 = first[4].point, t4 = first[5].point, t1 = second[0].point, t2 = second[1].point;
    const double a = slice(1, 6).startAngle;
    const Point normal{-std::sin(a), std::cos(a)};
    auto across = [&](Point p, Point q) { return (q.x - p.x) * normal.x + (q.y - p.y) * normal.y; };
    EXPECT_NEAR(across(t4, t1), 2 * slice(0, 6).edgeOffset(), 1e-9);
    EXPECT_NEAR(across(t3, t2), 2 * slice(0, 6).edgeOffset(), 1e-9);
    // Without a gap the edges are true radii.
    auto plain = slice(0, 6, 0, 0).path(rect);
    const double s = slice(0, 6).startAngle;
    EXPECT_NEAR(plain[0].point.x, c.x + 90 * std::cos(s), 1e-9);
    EXPECT_NEAR(plain[0].point.y, c.y + 90 * std::sin(s), 1e-9);
}

TEST(WheelWedgeShape, OutlineIsOneClosedLoopAroundTheRectanglesCentre) {
    using K = PathElement::Kind;
    const Rect rect{0, 0, 560, 610};
    for (int count : {1, 4, 6}) {
        for (int i = 0; i < count; ++i) {
            auto shape = slice(i, count);
            auto path = shape.path(rect);
            ASSERT_FALSE(path.empty()) << count << " " << i;
            EXPECT_EQ(path.front().kind, K::moveTo);
            EXPECT_EQ(path.back().kind, K::close);
            // Each piece starts where the one before ended, and the loop returns to its start.
            Point at = path.front().point;
            for (std::size_t k = 1; k + 1 < path.size(); ++k) {
                const auto& e = path[k];
                if (e.kind == K::arc) {
                    Point start{e.center.x + e.radius * std::cos(e.startAngle),
                                e.center.y + e.radius * std::sin(e.startAngle)};
                    EXPECT_NEAR(start.x, at.x, 1e-9);
                    EXPECT_NEAR(start.y, at.y, 1e-9);
                    EXPECT_LE(std::abs(e.sweep), 2 * pi);
                }
                at = e.point;
            }
            EXPECT_NEAR(at.x, path.front().point.x, 1e-9);
            EXPECT_NEAR(at.y, path.front().point.y, 1e-9);
            // The outer arc runs forward, the inner one back.
            EXPECT_GT(path[3].sweep, 0);
            EXPECT_LT(path[7].sweep, 0);
            // Only the centre of the rectangle counts.
            auto moved = shape.path({-100, 5, 760, 600});
            Point shift{-100 + 380 - 280, 5 + 300 - 305};
            EXPECT_NEAR(moved[0].point.x, path[0].point.x + shift.x, 1e-9);
            EXPECT_NEAR(moved[0].point.y, path[0].point.y + shift.y, 1e-9);
        }
    }
    // Sharp corners: lines and the two ring arcs only.
    auto sharp = slice(0, 6, 0, 3).path(rect);
    ASSERT_EQ(sharp.size(), 6u);
    EXPECT_EQ(sharp[2].kind, K::arc);
    EXPECT_EQ(sharp[3].kind, K::lineTo);
}
