/*
 * Checks rectangle arithmetic: reading edges, insetting, intersecting, containment and flipping
 * between vertical axes. Rectangles with negative sizes appear throughout, because they must act
 * like their standardised form.
 */
#include "core/Geometry.h"

#include <gtest/gtest.h>

using namespace vantory;

TEST(Rect, StandardisedReadsOfNegativeSizes) {
    // A width of -4 from x = 10 spans 6 to 10, so the stored origin is the maximum edge.
    Rect r{10, 20, -4, -6};
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.minY(), 14);
    EXPECT_EQ(r.maxY(), 20);
    EXPECT_EQ(r.w(), 4);
    EXPECT_EQ(r.h(), 6);
    EXPECT_EQ(r.standardized(), Rect(6, 14, 4, 6));
}

TEST(Rect, InsetAndIntersection) {
    struct Case {
        Rect a;
        double dx, dy;
        Rect inset;
    } insets[] = {
        {{0, 0, 100, 50}, 10, 5, {10, 5, 80, 40}},
        {{0, 0, 100, 50}, 50, 25, {50, 25, 0, 0}},
        {{0, 0, 100, 50}, 51, 5, {}}, // past zero: empty
        {{100, 50, -100, -50}, 10, 5, {10, 5, 80, 40}},
    };
    for (const auto& c : insets)
        EXPECT_EQ(c.a.insetBy(c.dx, c.dy), c.inset);

    struct ICase {
        Rect a, b, expected;
    } intersections[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {20, 20, 5, 5}, {}}, // disjoint
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {}},  // touching edge only
        {{10, 10, -10, -10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
    };
    // intersects must agree with intersection: it is true exactly when the expected overlap is not
    // empty, so touching edges do not count.
    for (const auto& c : intersections) {
        EXPECT_EQ(c.a.intersection(c.b), c.expected);
        EXPECT_EQ(c.a.intersects(c.b), !c.expected.isEmpty());
    }
}

TEST(Rect, HalfOpenContainment) {
    // The minimum edges belong to the rectangle and the maximum edges do not, so a point on a
    // shared border falls in one neighbour only.
    Rect r{0, 0, 10, 10};
    struct Case {
        Point p;
        bool inside;
    } cases[] = {{{0, 0}, true},   {{9.999, 9.999}, true}, {{10, 5}, false},
                 {{5, 10}, false}, {{-0.001, 5}, false},   {{5, 0}, true}};
    for (const auto& c : cases)
        EXPECT_EQ(r.contains(c.p), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_TRUE(Rect(10, 10, -10, -10).contains({0, 0}));
}

TEST(Rect, FlipServesBothDirections) {
    const double H = 1080;
    Rect ak{100, 80, 400, 300}; // bottom-left space
    Rect ax = flipRect(ak, H);
    // The new y is 1080 - 80 - 300 = 700: the height is subtracted too, because the origin moves
    // to the opposite edge.
    EXPECT_EQ(ax, Rect(100, 700, 400, 300));
    EXPECT_EQ(flipRect(ax, H), ak);
    EXPECT_EQ(flipPoint(flipPoint({3, 4}, H), H), Point(3, 4));
}
