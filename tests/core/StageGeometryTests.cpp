// The miniature desktop's geometry: stage, work area, tiles, the split handle and tile details.

#include "core/StageGeometry.h"

#include "SlotSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantory {
namespace {

namespace S = StageGeometry;

// Inside vantory, testing:: names the project's own helper namespace, not the one of GoogleTest.
LayoutSlot slot(NormalizedRect r, std::string bundleID = "com.example.App") {
    return testing::slotAt(r, std::move(bundleID));
}

// Compares with a tolerance because products such as 0.58 * 606 are not exact in binary. The text
// names the rectangle that failed.
void expectRect(const Rect& actual, const Rect& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
    EXPECT_NEAR(actual.width, expected.width, 1e-9) << what;
    EXPECT_NEAR(actual.height, expected.height, 1e-9) << what;
}

TEST(StageGeometry, WorkedExample) {
    // The stage is inset by 5 on all sides. Within it the work area leaves 12 at the left, right
    // and bottom and 28 at the top, so it measures 640 - 34 by 300 - 50. The gap is drawn at nine
    // tenths: 8 becomes 7.2.
    const auto l = S::layout(640, 300, 8);
    expectRect(l.stage, {5, 5, 630, 290}, "stage");
    expectRect(l.workArea, {17, 33, 606, 250}, "work area");
    EXPECT_NEAR(l.tileGap, 7.2, 1e-12);

    const std::vector<LayoutSlot> slots{slot({0, 0, 0.58, 1}), slot({0.58, 0, 0.42, 0.5}),
                                        slot({0.58, 0.5, 0.42, 0.5})};
    // Inner edges give up half a gap, 3.6, and outer edges nothing. The left tile is 0.58 * 606 -
    // 3.6 = 347.88 wide; the right ones start at 17 + 351.48 + 3.6 = 372.08 and are 125 - 3.6 =
    // 121.4 high.
    const Rect expected[] = {
        {17, 33, 347.88, 250}, {372.08, 33, 250.92, 121.4}, {372.08, 161.6, 250.92, 121.4}};
    const bool compact[] = {false, true, true};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const auto tile = S::tileFrame(slots[i].rect, l.workArea, l.tileGap);
        expectRect(tile, expected[i], "tile");
        EXPECT_EQ(S::isCompact(tile), compact[i]) << i;
    }
    const auto split = S::mainSplit(slots);
    ASSERT_TRUE(split);
    EXPECT_DOUBLE_EQ(*split, 0.58);
    // The handle sits on the split itself, 17 + 0.58 * 606 = 368.48, halfway down the work area.
    // The hit area extends 12 to either side and 15 up and down from there.
    const auto centre = S::handleCenter(l.workArea, *split);
    EXPECT_NEAR(centre.x, 368.48, 1e-9);
    EXPECT_NEAR(centre.y, 158, 1e-9);
    expectRect(S::handleHitArea(l.workArea, *split), {356.48, 143, 24, 30}, "handle hit area");
}

// A split needs a left slot's right edge strictly between the limits, 0.85 itself being out, and
// another slot starting close to it. A start 0.05 away is too far, 0.039 is near enough, and then
// the answer is still the left slot's edge, 0.6.
TEST(StageGeometry, HandlePresence) {
    const struct {
        const char* name;
        std::vector<NormalizedRect> rects;
        std::optional<double> split;
    } table[] = {
        {"one slot", {{0, 0, 1, 1}}, std::nullopt},
        {"0.6", {{0, 0, 0.6, 1}, {0.6, 0, 0.4, 1}}, 0.6},
        {"0.9", {{0, 0, 0.9, 1}, {0.9, 0, 0.1, 1}}, std::nullopt},
        {"0.15", {{0, 0, 0.15, 1}, {0.15, 0, 0.85, 1}}, std::nullopt},
        {"0.85 exactly", {{0, 0, 0.85, 1}, {0.85, 0, 0.15, 1}}, std::nullopt},
        {"no slot at the split", {{0, 0, 0.6, 1}, {0.65, 0, 0.35, 1}}, std::nullopt},
        {"a slot 0.039 off", {{0, 0, 0.6, 1}, {0.639, 0, 0.361, 1}}, 0.6},
        {"rows only", {{0, 0, 1, 0.5}, {0, 0.5, 1, 0.5}}, std::nullopt},
    };
    for (const auto& c : table) {
        std::vector<LayoutSlot> slots;
        for (auto r : c.rects)
            slots.push_back(slot(r));
        const auto split = S::mainSplit(slots);
        // Stops the test on a mismatch, so the expected value can be dereferenced below whenever
        // there is a split.
        ASSERT_EQ(split.has_value(), c.split.has_value()) << c.name;
        if (split) {
            EXPECT_DOUBLE_EQ(*split, *c.split) << c.name;
        }
    }
    const auto l = S::layout(640, 300, 8);
    EXPECT_NEAR(S::handleCenter(l.workArea, 0.6).x, 17 + 606 * 0.6, 1e-9);
}

TEST(StageGeometry, TileMinimumsClampsAndSmallViews) {
    const auto l = S::layout(640, 300, 8);
    // A sliver far in the corner: clamped to 0.95 and drawn 30 x 30, reaching past the area.
    expectRect(S::tileFrame({0.99, 0.99, 0.005, 0.005}, l.workArea, l.tileGap),
               {17 + 0.95 * 606 + 3.6, 33 + 0.95 * 250 + 3.6, 30, 30}, "corner sliver");
    // 0.02 of 606 is 12.12, and two half gaps leave 4.92, so the minimum of 30 applies.
    const auto thin = S::tileFrame({0.5, 0, 0.02, 1}, l.workArea, l.tileGap);
    EXPECT_EQ(thin.width, 30);
    // Out of the unit square on the left and top: no inset on the outer edges.
    expectRect(S::tileFrame({-0.2, -1, 0.5, 2}, l.workArea, l.tileGap),
               {17, 33, 0.5 * 606 - 3.6, 250}, "outside the square");

    // The gap never drops below 7; a stored gap beyond any screen is drawn as the stage allows.
    EXPECT_EQ(S::layout(640, 300, 0).tileGap, 7);
    // 20 * 0.9 is 18. The huge gap below ends at 250, the height of this work area, and a gap that
    // is not a number takes the minimum instead of spreading through the geometry.
    EXPECT_EQ(S::layout(640, 300, 20).tileGap, 18);
    EXPECT_EQ(S::layout(640, 300, 1e300).tileGap, 250);
    EXPECT_EQ(S::layout(640, 300, std::nan("")).tileGap, 7);
    EXPECT_EQ(S::layout(640, 300, -1e300).tileGap, 7);

    // Small views keep a 100 x 80 work area.
    const auto small = S::layout(134, 130, 8);
    // 134 - 34 and 130 - 50 land exactly on the minimum, and one more unit each way gives 101 and
    // 81. A view 40 wide would leave 6 and is raised to 100.
    EXPECT_EQ(small.workArea.width, 100);
    EXPECT_EQ(small.workArea.height, 80);
    EXPECT_EQ(S::layout(135, 131, 8).workArea.width, 101);
    EXPECT_EQ(S::layout(135, 131, 8).workArea.height, 81);
    EXPECT_EQ(S::layout(40, 40, 8).workArea.width, 100);
}

TEST(StageGeometry, CompactAtTheBoundary) {
    // Heights 123 and 124 in a work area of 256: a full-height row has no inset top or bottom.
    const Rect area(0, 0, 600, 256);
    // Dividing by 256 is exact in binary, so the heights come back as exactly 123 and 124 and the
    // limit is tested without rounding noise.
    EXPECT_TRUE(S::isCompact(S::tileFrame({0, 0, 1, 123.0 / 256}, area, 0)));
    EXPECT_FALSE(S::isCompact(S::tileFrame({0, 0, 1, 124.0 / 256}, area, 0)));
    EXPECT_TRUE(S::isCompact(Rect(0, 0, 10, 123.999)));
}

TEST(StageGeometry, DragValuesBeyondTheArea) {
    // The position is (x - 17) / 606 and is deliberately left unclamped here: 60.6 left of the
    // area gives -0.1. Code that stores a dragged split has to limit it itself.
    const Rect area(17, 33, 606, 250);
    EXPECT_NEAR(S::splitPosition(17 + 303, area), 0.5, 1e-12);
    EXPECT_LT(S::splitPosition(5, area), 0);
    EXPECT_GT(S::splitPosition(640, area), 1);
    EXPECT_NEAR(S::splitPosition(17 - 60.6, area), -0.1, 1e-12);
}

// The style follows from the application and what is set on the slot: a profile gives a different
// style from a plain address. An application without any setup has no detail at all, not an empty
// one.
TEST(StageGeometry, TileDetails) {
    auto terminal = slot({}, "com.apple.Terminal");
    terminal.startupCommand = "npm run dev";
    auto profiled = slot({}, "com.google.Chrome");
    profiled.browserProfileName = "Work";
    profiled.browserProfileDirectory = "Profile 1";
    auto site = slot({}, "com.google.Chrome");
    site.startupURL = "notion.so";

    const auto t = S::tileDetail(terminal);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->style, S::DetailStyle::terminal);
    const auto p = S::tileDetail(profiled);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->style, S::DetailStyle::browserProfile);
    const auto s = S::tileDetail(site);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->style, S::DetailStyle::browser);
    EXPECT_FALSE(S::tileDetail(slot({}, "com.apple.finder")));
    EXPECT_FALSE(S::tileDetail(slot({}, "com.apple.Terminal")));
}

} // namespace
} // namespace vantory
