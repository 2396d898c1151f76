/*
 * Checks the two ways a group gets rectangles that don't collide: repairing a stored group whose
 * slots overlap, and capturing a new group from open windows. The repair table sends rectangles
 * through groupWithRects and repairLayout, then checks the new rectangles and that the rest of the
 * group is unchanged. The capture tests turn window frames into hundredths of the usable area with
 * captureGroup, whose slots are repaired too if they overlap. Both rely on a reading order that
 * goes by x, or by y where the x values are close.
 */
#include "core/LayoutResolver.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace vantory;

namespace {

// Fills many fields besides the rectangles with recognisable values, so a comparison notices what
// a repair drops or resets. The ids are random, so a result must be compared with the very group
// that was passed in, not with a second one built from the same rectangles.
WorkspaceGroup groupWithRects(const std::vector<NormalizedRect>& rects) {
    WorkspaceGroup g;
    g.id = Uuid::random();
    g.name = "Desk";
    g.subtitle = "Mail · Notes";
    g.symbolName = "star";
    g.accentHex = "#94A3B8";
    g.isSticky = true;
    g.gap = 12;
    g.outerPadding = 6;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        LayoutSlot s;
        s.id = Uuid::random();
        s.bundleID = "app." + std::to_string(i);
        s.appName = "App " + std::to_string(i);
        s.preferredWindowTitle = "Window " + std::to_string(i);
        s.rect = rects[i];
        // Differs per slot, so minimums that changed places would show up.
        s.minWidth = 300 + static_cast<double>(i);
        s.minHeight = 200;
        s.workingDirectory = "~/src";
        s.startupURL = "example.org";
        g.slots.push_back(s);
    }
    return g;
}

std::vector<NormalizedRect> rectsOf(const WorkspaceGroup& g) {
    std::vector<NormalizedRect> out;
    for (const auto& s : g.slots)
        out.push_back(s.rect);
    return out;
}

// The size check leaves the helper before the loop could index past the shorter vector. The
// tolerance absorbs last-bit differences: in doubles, 1 - 0.58 is not exactly 0.42.
void expectRectsNear(const std::vector<NormalizedRect>& got,
                     const std::vector<NormalizedRect>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("slot " + std::to_string(i));
        EXPECT_NEAR(got[i].x, want[i].x, 1e-12);
        EXPECT_NEAR(got[i].y, want[i].y, 1e-12);
        EXPECT_NEAR(got[i].width, want[i].width, 1e-12);
        EXPECT_NEAR(got[i].height, want[i].height, 1e-12);
    }
}

struct RepairCase {
    std::string name;
    std::vector<NormalizedRect> in;
    std::vector<NormalizedRect> out; // empty: unchanged
};

void PrintTo(const RepairCase& c, std::ostream* os) {
    *os << c.name;
}

const double kThird = 1.0 / 3;
// Full height qualifies for columns, while the 0.5 of kTopHalf is below the 0.85 limit and selects
// the fixed layouts for two, three and four slots.
const NormalizedRect kFull{0, 0, 1, 1};
const NormalizedRect kTopHalf{0, 0, 1, 0.5};

// An overlap of up to 0.015 of the unit square is kept: 0.0625 * 0.24 just passes, 0.1 * 1 is
// re-tiled. Tall slots become columns, each running from its own x to the next one's and the last
// to 1. If a column would be narrower than 0.18, such as 0.5 - 0.4 = 0.1, all get equal widths.
// Short slots get a layout chosen by their count. With four, the reading order runs down the
// columns but the quarters are dealt out by row, so the slot at (0, 0.5) gets the top right.
const RepairCase kRepairCases[] = {
    {"SmallOverlapKept", {{0, 0, 0.5, 1}, {0.49, 0, 0.51, 1}}, {}},
    {"OutOfRangeWithoutOverlapKeptUnclamped", {{0, 0, 0.5, 1}, {1.2, 0, 0.5, 1}}, {}},
    {"SingleSlotKept", {{0.3, 0.3, 2, 2}}, {}},
    {"NoSlots", {}, {}},
    {"ColumnsKeepLeftEdges",
     {{0, 0, 0.6, 1}, {0.5, 0, 0.5, 1}},
     {{0, 0, 0.5, 1}, {0.5, 0, 0.5, 1}}},
    {"ColumnsInReadingOrder",
     {{0.7, 0, 0.3, 1}, {0.3, 0, 0.4, 1}, {0, 0, 0.5, 1}},
     {{0.7, 0, 0.3, 1}, {0.3, 0, 0.4, 1}, {0, 0, 0.3, 1}}},
    {"StackedFullSlotsBecomeThirdsInInputOrder",
     {kFull, kFull, kFull},
     {{0, 0, kThird, 1}, {kThird, 0, kThird, 1}, {2 * kThird, 0, kThird, 1}}},
    {"NarrowMiddleColumnFallsBackToThirds",
     {{0, 0, 0.5, 1}, {0.4, 0, 0.5, 1}, {0.5, 0, 0.5, 1}},
     {{0, 0, kThird, 1}, {kThird, 0, kThird, 1}, {2 * kThird, 0, kThird, 1}}},
    {"NarrowLastColumnFallsBackToHalves",
     {{0, 0, 1, 1}, {0.9, 0, 0.1, 1}},
     {{0, 0, 0.5, 1}, {0.5, 0, 0.5, 1}}},
    {"ShortSlotsTwo", {{0, 0, 1, 0.5}, {0, 0.25, 1, 0.5}}, {{0, 0, 0.6, 1}, {0.6, 0, 0.4, 1}}},
    {"ShortSlotsTwoRightOneFirst",
     {{0.4, 0, 0.6, 0.5}, {0, 0, 0.6, 0.5}},
     {{0.6, 0, 0.4, 1}, {0, 0, 0.6, 1}}},
    {"ShortSlotsThree",
     {kTopHalf, kTopHalf, kTopHalf},
     {{0, 0, 0.58, 1}, {0.58, 0, 0.42, 0.5}, {0.58, 0.5, 0.42, 0.5}}},
    // Reading order (x within 0.06, then y) decides which slot gets which quarter.
    {"ShortSlotsFourInReadingOrder",
     {{0.5, 0.5, 0.6, 0.6}, {0, 0.5, 0.6, 0.6}, {0.5, 0, 0.6, 0.6}, {0, 0, 0.6, 0.6}},
     {{0.5, 0.5, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}, {0, 0, 0.5, 0.5}}},
    {"ShortSlotsFiveBecomeColumns",
     {kTopHalf, kTopHalf, kTopHalf, kTopHalf, kTopHalf},
     {{0, 0, 0.2, 1},
      {0.2, 0, 0.2, 1},
      {0.4, 0, 0.2, 1},
      {0.6000000000000001, 0, 0.2, 1},
      {0.8, 0, 0.2, 1}}},
    {"XWithinToleranceOrdersByY",
     {{0.55, 0, 0.45, 0.5}, {0.5, 0.3, 0.5, 0.6}},
     {{0, 0, 0.6, 1}, {0.6, 0, 0.4, 1}}},
    // The limits themselves: an overlap of exactly 0.015 is kept, x values exactly 0.06 apart
    // are read by y, a column of exactly 0.18 and slots of exactly 0.85 height stay columns.
    {"OverlapOfExactlyTheLimitKept", {{0, 0, 0.5, 0.24}, {0.4375, 0, 0.5625, 0.24}}, {}},
    {"XExactlyAtToleranceOrdersByY",
     {{0.06, 0, 0.6, 0.6}, {0, 0.3, 0.6, 0.6}},
     {{0, 0, 0.6, 1}, {0.6, 0, 0.4, 1}}},
    {"FirstColumnOfExactlyTheMinimum",
     {{0, 0, 0.5, 1}, {0.18, 0, 0.82, 1}},
     {{0, 0, 0.18, 1}, {0.18, 0, 0.82, 1}}},
    {"MiddleColumnOfExactlyTheMinimum",
     {{0, 0, 0.5, 1}, {0.25, 0, 0.5, 1}, {0.43, 0, 0.57, 1}},
     {{0, 0, 0.25, 1}, {0.25, 0, 0.18, 1}, {0.43, 0, 0.57, 1}}},
    {"HeightOfExactlyTheColumnLimit",
     {{0, 0, 0.6, 0.85}, {0.5, 0, 0.5, 0.85}},
     {{0, 0, 0.5, 1}, {0.5, 0, 0.5, 1}}},
    {"XBeyondToleranceOrdersByX",
     {{0.57, 0, 0.43, 0.5}, {0.5, 0.3, 0.5, 0.6}},
     {{0.6, 0, 0.4, 1}, {0, 0, 0.6, 1}}},
};

class LayoutResolverRepairTable : public testing::TestWithParam<RepairCase> {};

TEST_P(LayoutResolverRepairTable, RepairsOnlyRealOverlaps) {
    const RepairCase& c = GetParam();
    const WorkspaceGroup in = groupWithRects(c.in);
    const WorkspaceGroup out = LayoutResolver::repairLayout(in);
    // An empty expectation demands the whole group back unchanged, which also fits the case
    // without slots.
    if (c.out.empty()) {
        EXPECT_EQ(out, in);
        return;
    }
    expectRectsNear(rectsOf(out), c.out);
    // Everything but the rectangles survives the re-tile.
    WorkspaceGroup restored = out;
    // With the input rectangles put back, the groups are equal only if ids, texts, minimums and
    // slot order were kept. The reading order decides which rectangle a slot gets, not where the
    // slot stands in the list.
    for (std::size_t i = 0; i < restored.slots.size(); ++i)
        restored.slots[i].rect = in.slots[i].rect;
    EXPECT_EQ(restored, in);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutResolverRepairTable, testing::ValuesIn(kRepairCases),
                         [](const auto& info) { return info.param.name; });

// In doubles 3 * (1.0 / 5) is 0.6000000000000001, while 3.0 / 5 is 0.6. The table's tolerance of
// 1e-12 hides that difference, so the corners are compared exactly here, and computing the columns
// another way fails this test.
TEST(LayoutResolverRepair, FloatingPointCornersAreExact) {
    // The equal columns are k · (1/n) as written, not k / n.
    const auto five = LayoutResolver::repairLayout(
        groupWithRects({kTopHalf, kTopHalf, kTopHalf, kTopHalf, kTopHalf}));
    EXPECT_EQ(five.slots[3].rect.x, 3 * (1.0 / 5));
    EXPECT_NE(five.slots[3].rect.x, 0.6);
    const auto thirds = LayoutResolver::repairLayout(groupWithRects({kFull, kFull, kFull}));
    EXPECT_EQ(thirds.slots[2].rect.x, 2 * (1.0 / 3));
}

// ---- Capture ----------------------------------------------------------------------------------

const Rect kUsable{0, 25, 1440, 875};

// Derives bundle ID and app name from one word, so "A" gives "org.A" and "A". Without a title the
// optional stays empty, which is not the same as an empty string.
LayoutResolver::WindowRecord window(const std::string& app, Rect frame,
                                    std::optional<std::string> title = std::nullopt) {
    return {"org." + app, app, std::move(title), frame};
}

// No windows, or a usable area with a side of exactly 100 points, gives no group; 101 by 101 is
// enough. The single window is valid, so the area alone decides the last three results.
TEST(LayoutResolverCapture, NothingToCapture) {
    const std::vector<LayoutResolver::WindowRecord> one{window("A", {0, 25, 720, 875})};
    EXPECT_FALSE(LayoutResolver::captureGroup("W", {}, kUsable));
    EXPECT_FALSE(LayoutResolver::captureGroup("W", one, {0, 25, 100, 875}));
    EXPECT_FALSE(LayoutResolver::captureGroup("W", one, {0, 25, 1440, 100}));
    EXPECT_TRUE(LayoutResolver::captureGroup("W", one, {0, 25, 101, 101}));
}

TEST(LayoutResolverCapture, BuildsStickyGroupFromWindows) {
    const auto g = LayoutResolver::captureGroup(
        "Workspace 6",
        {window("Terminal", {0, 25, 720, 875}, "zsh"), window("Browser", {725, 30, 715, 870})},
        kUsable);
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->id.isNil());
    EXPECT_EQ(g->name, "Workspace 6");
    // The app names are joined in slot order.
    EXPECT_EQ(g->subtitle, "Terminal \u00B7 Browser");
    EXPECT_EQ(g->symbolName, "square.grid.2x2.fill");
    EXPECT_EQ(g->accentHex, "#38BDF8");
    EXPECT_TRUE(g->isSticky);
    EXPECT_EQ(g->gap, 8);
    EXPECT_EQ(g->outerPadding, 8);
    ASSERT_EQ(g->slots.size(), 2u);
    // x 0.5035 rounds to 0.5 and its width reaches the edge; y 0.0057 snaps to 0.
    EXPECT_EQ(g->slots[0].rect, (NormalizedRect{0, 0, 0.5, 1}));
    EXPECT_EQ(g->slots[1].rect, (NormalizedRect{0.5, 0, 0.5, 1}));
    const LayoutSlot& s = g->slots[0];
    EXPECT_EQ(s.bundleID, "org.Terminal");
    EXPECT_EQ(s.appName, "Terminal");
    EXPECT_EQ(s.preferredWindowTitle, "zsh");
    EXPECT_EQ(g->slots[1].preferredWindowTitle, std::nullopt);
    // The minimums are not the size of the captured window, which is 720 by 875 points.
    EXPECT_EQ(s.minWidth, 360);
    EXPECT_EQ(s.minHeight, 260);
    EXPECT_FALSE(s.workingDirectory || s.startupCommand || s.browserProfileDirectory ||
                 s.browserProfileName || s.startupURL);
    // A set drops duplicates, so three entries show that the group and both slots have different
    // ids.
    const std::set<Uuid> ids{g->id, g->slots[0].id, g->slots[1].id};
    EXPECT_EQ(ids.size(), 3u);
}

// A lone window can't overlap another, so these cases show rounding and clamping without a repair.
// Values are relative to the area: x is 288 / 1440 = 0.2, y is (51.25 - 25) / 875 = 0.03. A start
// below 0.03 snaps to 0, one past the area is held at 0.95, and a window ending beyond 0.97 is
// stretched to the edge. A window that ends earlier gets at least 0.15 of the width, so 100 /
// 1440, about 0.07, becomes 0.15.
TEST(LayoutResolverCapture, NormalisesOneWindow) {
    struct Case {
        std::string name;
        Rect frame;
        NormalizedRect rect;
    } cases[] = {
        {"WiderThanAreaAtLeftEdge", {0, 25, 2000, 875}, {0, 0, 1, 1}},
        {"NearLeftEdgeSnaps", {40, 25, 700, 875}, {0, 0, 0.49, 1}},
        {"NarrowNotReachingRightGetsMinimum", {288, 25, 100, 875}, {0.2, 0, 0.15, 1}},
        {"NarrowReachingRightIsClamped", {1296, 25, 144, 875}, {0.9, 0, 1 - 0.9, 1}},
        {"LeftOfAreaStartsAtZero", {-300, 25, 700, 875}, {0, 0, 0.49, 1}},
        {"RightOfArea", {1500, 25, 300, 875}, {0.95, 0, 1 - 0.95, 1}},
        {"BelowArea", {0, 1000, 720, 875}, {0, 0.95, 0.5, 1 - 0.95}},
        {"HundredthsHalvesAwayFromZero", {0, 25, 540, 437.5}, {0, 0, 0.38, 0.5}},
        // Exactly 0.03 from the edge is not snapped; reaching exactly 0.97 is not the edge.
        {"ExactlySnapDistanceIsKept", {0, 51.25, 720, 437.5}, {0, 0.03, 0.5, 0.5}},
        {"ReachingExactlyTheLimitKeepsItsSize", {0, 25, 720, 848.75}, {0, 0, 0.5, 0.97}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = LayoutResolver::captureGroup("W", {window("A", c.frame)}, kUsable);
        ASSERT_TRUE(g);
        ASSERT_EQ(g->slots.size(), 1u);
        // The table spells out 1 - 0.9 because in doubles that is 0.09999999999999998 and not 0.1.
        EXPECT_EQ(g->slots[0].rect, c.rect);
    }
}

// The cut to four comes before the sort: X and Y lie at the far left but are fifth and sixth in
// the list, so they are dropped. D starts 40 points right of F yet is read first, because it is 30
// points higher. Unlike a repair, which keeps the slot order, a capture stores its slots in
// reading order. A has full height but the other three don't, so the repair uses quarters and not
// columns.
TEST(LayoutResolverCapture, KeepsFirstFourInReadingOrder) {
    const auto g = LayoutResolver::captureGroup(
        "W",
        {window("E", {1000, 25, 440, 400}), window("F", {1000, 500, 440, 400}),
         // within 60 points of F's x: ordered by y
         window("D", {1040, 470, 400, 430}), window("A", {0, 25, 720, 875}),
         window("X", {0, 25, 100, 100}), window("Y", {0, 25, 100, 100})},
        kUsable);
    ASSERT_TRUE(g);
    std::vector<std::string> names;
    for (const auto& s : g->slots)
        names.push_back(s.appName);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "E", "D", "F"}));
    // D and F overlap, so the repair gives the four the quarters in reading order.
    EXPECT_EQ(rectsOf(*g),
              (std::vector<NormalizedRect>{
                  {0, 0, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}}));
    EXPECT_EQ(g->subtitle, "A \u00B7 E \u00B7 D \u00B7 F");
}

// The x values 0 and 60 are just close enough for y to decide, so A at y 25 precedes B at y 500
// although B is further left.
TEST(LayoutResolverCapture, WindowsExactly60PointsApartAreReadTopToBottom) {
    const auto g = LayoutResolver::captureGroup(
        "W", {window("B", {0, 500, 600, 400}), window("A", {60, 25, 600, 400})}, kUsable);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->subtitle, "A \u00B7 B");
}

// Both windows become full slots starting at 0. Columns cut at their own left edges would leave
// the first with width 0, below the 0.18 minimum, so each gets half.
TEST(LayoutResolverCapture, OverlappingWindowsAreRepaired) {
    const auto g = LayoutResolver::captureGroup(
        "W", {window("A", {0, 25, 1440, 875}), window("B", {0, 25, 1440, 875})}, kUsable);
    ASSERT_TRUE(g);
    EXPECT_EQ(rectsOf(*g), (std::vector<NormalizedRect>{{0, 0, 0.5, 1}, {0.5, 0, 0.5, 1}}));
}

} // namespace
