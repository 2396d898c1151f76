/*
 * Checks how a layout reacts when a shared edge moves or a window refuses its assigned size. Edge
 * moves work on the normalised slot rectangles of a group, while boundary shifts and the
 * minimum-size reflow work on maps from slot id to frame in points. Small builders turn plain
 * lists into groups and maps, and a slot and its frame are matched by their position in those
 * lists. The larger tables run as parameterised tests, so each row reports under its own name.
 */
#include "core/LayoutResolver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantory;

namespace {

// The id depends only on the index, so a group and a map built separately refer to the same slots.
// The index goes into one byte, so ids would repeat from 256 on.
Uuid slotId(int i) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = static_cast<std::uint8_t>(i);
    return Uuid(bytes);
}

// Slot i gets slotId(i), the key mapOf uses for frame i. Reordering the rectangles therefore
// changes which frame belongs to which slot.
WorkspaceGroup groupOf(const std::vector<NormalizedRect>& rects, double gap = 8,
                       double padding = 0) {
    WorkspaceGroup g;
    g.gap = gap;
    g.outerPadding = padding;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        LayoutSlot s;
        s.id = slotId(static_cast<int>(i));
        s.rect = rects[i];
        g.slots.push_back(s);
    }
    return g;
}

// Frames by slot position; a default Rect means "no entry".
FrameMap mapOf(const std::vector<Rect>& frames) {
    FrameMap m;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The index still advances past a skipped entry, so {{}, frame} gives the frame to slot 1,
        // not slot 0.
        if (frames[i] != Rect()) m[slotId(static_cast<int>(i))] = frames[i];
    }
    return m;
}

void expectRectsNear(const WorkspaceGroup& g, const std::vector<NormalizedRect>& want) {
    // A fatal check, because the loop indexes both lists by the same i and would read past the end
    // if the sizes differed. It leaves this helper only; the calling test goes on.
    ASSERT_EQ(g.slots.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("slot " + std::to_string(i));
        const NormalizedRect& r = g.slots[i].rect;
        EXPECT_NEAR(r.x, want[i].x, 1e-12);
        EXPECT_NEAR(r.y, want[i].y, 1e-12);
        EXPECT_NEAR(r.width, want[i].width, 1e-12);
        EXPECT_NEAR(r.height, want[i].height, 1e-12);
    }
}

const NormalizedRect kLeft{0, 0, 0.5, 1};
const NormalizedRect kRight{0.5, 0, 0.5, 1};
const NormalizedRect kTop{0, 0, 1, 0.5};
const NormalizedRect kBottom{0, 0.5, 1, 0.5};
// One tall slot beside two stacked ones: the edge at x = 0.58 is shared by all three, while the
// edge at y = 0.5 exists only in the right column.
const std::vector<NormalizedRect> kMainPlusTwo{
    {0, 0, 0.58, 1}, {0.58, 0, 0.42, 0.5}, {0.58, 0.5, 0.42, 0.5}};

// ---- Edge moves -------------------------------------------------------------------------------

struct EdgeCase {
    std::string name;
    std::vector<NormalizedRect> in;
    // Selects which function runs. A vertical edge is a position in x and moves left or right; a
    // horizontal one is a position in y.
    bool vertical;
    double oldEdge, newEdge;
    double columnX, columnWidth;     // horizontal moves only
    std::vector<NormalizedRect> out; // empty: unchanged
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// type. Without it a failure would print the raw bytes of the struct.
void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.name;
}

// Rows use the limits set in the test body. With a minimum span of 0.18, a move to 0.9 stops at 1
// - 0.18 = 0.82 and one to 0.02 stops at 0.18. Moving 0.5 to 0.51 is less than 0.015 and is
// dropped. Slots ending at 0.48 and starting at 0.52 are both 0.02 from the edge, within the
// tolerance, so both snap to 0.6 and their gap closes. In VerticalNoRoom the left slot needs the
// edge at 0.58 or beyond and the right one at 0.42 or before, so nothing can move.
const EdgeCase kEdgeCases[] = {
    {"VerticalMove", {kLeft, kRight}, true, 0.5, 0.6, 0, 0, {{0, 0, 0.6, 1}, {0.6, 0, 0.4, 1}}},
    {"VerticalLimitedBySpan",
     {kLeft, kRight},
     true,
     0.5,
     0.9,
     0,
     0,
     {{0, 0, 1 - 0.18, 1}, {1 - 0.18, 0, 0.18, 1}}},
    {"VerticalLimitedBySpanLeft",
     {kLeft, kRight},
     true,
     0.5,
     0.02,
     0,
     0,
     {{0, 0, 0.18, 1}, {0.18, 0, 0.82, 1}}},
    {"VerticalBelowMinimumMove", {kLeft, kRight}, true, 0.5, 0.51, 0, 0, {}},
    {"VerticalWithinTolerance",
     {{0, 0, 0.48, 1}, {0.52, 0, 0.48, 1}},
     true,
     0.5,
     0.6,
     0,
     0,
     {{0, 0, 0.6, 1}, {0.6, 0, 0.4, 1}}},
    // 0.22 is exactly the tolerance away from 0.25 and still ends at the edge.
    {"VerticalAtTolerance",
     {{0, 0, 0.22, 1}, {0.25, 0, 0.75, 1}},
     true,
     0.25,
     0.4,
     0,
     0,
     {{0, 0, 0.4, 1}, {0.4, 0, 0.6, 1}}},
    {"VerticalEdgeNoSlotEnds", {{0, 0, 0.4, 1}, kRight}, true, 0.5, 0.6, 0, 0, {}},
    {"VerticalEdgeNoSlotStarts", {kLeft, {0.6, 0, 0.4, 1}}, true, 0.5, 0.6, 0, 0, {}},
    {"VerticalNoRoom", {{0.4, 0, 0.1, 1}, {0.5, 0, 0.1, 1}}, true, 0.5, 0.6, 0, 0, {}},
    {"VerticalMovesWholeColumn",
     kMainPlusTwo,
     true,
     0.58,
     0.5,
     0,
     0,
     {{0, 0, 0.5, 1}, {0.5, 0, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}}},
    // The tall left slot overlaps the column by 0 and takes no part.
    {"HorizontalInColumn",
     kMainPlusTwo,
     false,
     0.5,
     0.6,
     0.58,
     0.42,
     {{0, 0, 0.58, 1}, {0.58, 0, 0.42, 0.6}, {0.58, 0.6, 0.42, 0.4}}},
    {"HorizontalOutsideColumn", kMainPlusTwo, false, 0.5, 0.6, 0, 0.58, {}},
    // An overlap of exactly 0.05 with the column is not enough to take part.
    {"HorizontalOverlapOfExactlyTheLimit", {kTop, kBottom}, false, 0.5, 0.3, 0, 0.05, {}},
    {"HorizontalRows", {kTop, kBottom}, false, 0.5, 0.3, 0, 1, {{0, 0, 1, 0.3}, {0, 0.3, 1, 0.7}}},
};

class LayoutResolverEdgeTable : public testing::TestWithParam<EdgeCase> {};

TEST_P(LayoutResolverEdgeTable, MovesSharedEdge) {
    const EdgeCase& c = GetParam();
    // The outcomes in the table are worked out for these limits: changing one means recalculating
    // the rows that sit on or near it.
    constexpr double kTolerance = 0.03, kSpan = 0.18, kMove = 0.015;
    const WorkspaceGroup in = groupOf(c.in);
    // The flag is passed by reference and shared between moves, so each row runs with it clear and
    // set: a move may set it, but one that does nothing must not clear it.
    for (const bool initial : {false, true}) {
        SCOPED_TRACE(initial ? "flag set before" : "flag clear before");
        // A fresh copy for each pass, because the call edits the group in place and the second
        // pass needs the original slots.
        WorkspaceGroup g = in;
        bool changed = initial;
        if (c.vertical) {
            LayoutResolver::moveVerticalEdge(g, changed, c.oldEdge, c.newEdge, kTolerance, kSpan,
                                             kMove);
        } else {
            LayoutResolver::moveHorizontalEdge(g, changed, c.oldEdge, c.newEdge, c.columnX,
                                               c.columnWidth, kTolerance, kSpan, kMove);
        }
        if (c.out.empty()) {
            // An unchanged group is compared exactly, gap and padding included; moved edges are
            // computed and need the tolerance of expectRectsNear.
            EXPECT_EQ(g, in);
            EXPECT_EQ(changed, initial); // an earlier move's flag survives
        } else {
            expectRectsNear(g, c.out);
            EXPECT_TRUE(changed);
        }
    }
}

// The row name becomes part of the test name, so it must be unique in the table and made of
// letters and digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, LayoutResolverEdgeTable, testing::ValuesIn(kEdgeCases),
                         [](const auto& info) { return info.param.name; });

// The limit of 28 is inclusive and applies to each axis separately: an origin off by 28 in both x
// and y is about 39.6 away, yet has not moved. The sizes may differ freely, as in the first case.
// The negative rectangle spans from 100, 100 and so has the same origin as its partner.
TEST(LayoutResolverEdges, HasMovedComparesOriginsOnly) {
    struct Case {
        Rect a, b;
        bool moved;
    } cases[] = {
        {{100, 100, 500, 400}, {128, 100, 900, 900}, false},
        {{100, 100, 500, 400}, {129, 100, 500, 400}, true},
        {{100, 100, 500, 400}, {72, 128, 500, 400}, false},
        {{100, 100, 500, 400}, {100, 71, 500, 400}, true},
        {{600, 500, -500, -400}, {100, 100, 500, 400}, false}, // standardised
    };
    for (const auto& c : cases)
        EXPECT_EQ(LayoutResolver::hasMoved(c.a, c.b, 28), c.moved);
}

// ---- Shift of a split edge in a frame map ----------------------------------------------------

TEST(LayoutResolverEdges, ShiftBoundary) {
    // Each 496-wide frame can give 496 - 240 = 256 points, which caps a move of 300 in either
    // direction. With a left width of 241 only 1 point is left, and moves of 1 point or less are
    // dropped. For -1.5 the edges are rounded, not the widths: 494.5 becomes 495 and 502.5 becomes
    // 503, so the right frame is 1000 - 503 = 497 wide. The returned move stays unrounded at -1.5.
    struct Case {
        std::string name;
        std::vector<Rect> frames;
        double edge, move;
        double applied;
        std::vector<Rect> out;
    } cases[] = {
        {"Right",
         {{0, 0, 496, 800}, {504, 0, 496, 800}},
         0.5,
         100,
         100,
         {{0, 0, 596, 800}, {604, 0, 396, 800}}},
        {"LimitedByRoom",
         {{0, 0, 496, 800}, {504, 0, 496, 800}},
         0.5,
         300,
         256,
         {{0, 0, 752, 800}, {760, 0, 240, 800}}},
        {"LeftLimitedByRoom",
         {{0, 0, 496, 800}, {504, 0, 496, 800}},
         0.5,
         -300,
         -256,
         {{0, 0, 240, 800}, {248, 0, 752, 800}}},
        {"TooSmall",
         {{0, 0, 496, 800}, {504, 0, 496, 800}},
         0.5,
         0.5,
         0,
         {{0, 0, 496, 800}, {504, 0, 496, 800}}},
        {"OnePointIsTooSmall",
         {{0, 0, 496, 800}, {504, 0, 496, 800}},
         0.5,
         -1,
         0,
         {{0, 0, 496, 800}, {504, 0, 496, 800}}},
        {"RoundsHalvesAway",
         {{0, 0, 496, 800}, {504, 0, 496, 800}},
         0.5,
         -1.5,
         -1.5,
         {{0, 0, 495, 800}, {503, 0, 497, 800}}},
        {"NoRoomLeft",
         {{0, 0, 241, 800}, {249, 0, 751, 800}},
         0.5,
         -100,
         0,
         {{0, 0, 241, 800}, {249, 0, 751, 800}}},
        {"EdgeNoSlotTouches",
         {{0, 0, 496, 800}, {504, 0, 496, 800}},
         0.3,
         100,
         0,
         {{0, 0, 496, 800}, {504, 0, 496, 800}}},
        // A slot without a frame neither limits nor moves.
        {"SlotWithoutFrame", {{0, 0, 496, 800}, {}}, 0.5, 300, 300, {{0, 0, 796, 800}, {}}},
    };
    // One group serves all the cases, since only the frame map is changed by the shift. Its edge
    // at 0.5 is the one the cases aim at, and 0.3 is too far from it.
    const WorkspaceGroup g = groupOf({kLeft, kRight});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilt for each case because shiftBoundary writes the new frames into it.
        FrameMap frames = mapOf(c.frames);
        EXPECT_EQ(LayoutResolver::shiftBoundary(g, frames, c.edge, c.move, 0.04, 240), c.applied);
        EXPECT_EQ(frames, mapOf(c.out));
    }
}

// ---- Minimum-size reflow ----------------------------------------------------------------------

struct ReflowCase {
    std::string name;
    std::vector<NormalizedRect> slots;
    // Frames the layout asked for, by slot position; the actual frames beside them are what the
    // windows ended up with.
    std::vector<Rect> targets;
    std::vector<Rect> actual; // default Rect: not passed
    Rect area;
    double padding;
    std::vector<Rect> out;
};

void PrintTo(const ReflowCase& c, std::ostream* os) {
    *os << c.name;
}

const Rect kArea{0, 0, 1000, 800};
// Two halves of the area with a gap of 8 between them: (1000 - 8) / 2 = 496, and the second starts
// at 496 + 8 = 504. The rows follow the same sum with 800.
const std::vector<Rect> kColumnTargets{{0, 0, 496, 800}, {504, 0, 496, 800}};
const std::vector<Rect> kRowTargets{{0, 0, 1000, 396}, {0, 404, 1000, 396}};

// A window that stayed 600 wide instead of 496 takes the extra 104 from its neighbour, leaving
// 392. Growth stops at 0.72 of the area width, so 990 becomes 720. Columns keep at least 240
// points: the right border window gets 392 - 240 = 152 from the middle and 296 - 240 = 56 from the
// left, ending at 296 + 208 = 504. Rows act differently: a tall top window keeps its own target,
// and the row below starts at 500 + 8 = 508. A lone window keeps its width of 496 but moves to
// 1000 - 600 = 400, so that its actual width fits.
const ReflowCase kReflowCases[] = {
    {"RightWindowStayedWide",
     {kLeft, kRight},
     kColumnTargets,
     {{0, 0, 496, 800}, {504, 0, 600, 800}},
     kArea,
     0,
     {{0, 0, 392, 800}, {400, 0, 600, 800}}},
    {"LeftWindowStayedWide",
     {kLeft, kRight},
     kColumnTargets,
     {{0, 0, 600, 800}, {}},
     kArea,
     0,
     {{0, 0, 600, 800}, {608, 0, 392, 800}}},
    // The right slot, handled after the left one, takes its width back.
    {"BothWindowsClaimTheirWidth",
     {kLeft, kRight},
     kColumnTargets,
     {{0, 0, 600, 800}, {504, 0, 496, 800}},
     kArea,
     0,
     kColumnTargets},
    {"GrowthOfTwoPointsIgnored",
     {kLeft, kRight},
     kColumnTargets,
     {{0, 0, 498, 800}, {}},
     kArea,
     0,
     kColumnTargets},
    {"GrowthCappedAtShareOfArea",
     {kLeft, kRight},
     kColumnTargets,
     {{0, 0, 990, 800}, {}},
     kArea,
     0,
     {{0, 0, 720, 800}, {728, 0, 272, 800}}},
    {"BottomWindowStayedTall",
     {kTop, kBottom},
     kRowTargets,
     {{}, {0, 404, 1000, 500}},
     kArea,
     0,
     {{0, 0, 1000, 292}, {0, 300, 1000, 500}}},
    {"TopWindowStayedTall",
     {kTop, kBottom},
     kRowTargets,
     {{0, 0, 1000, 500}, {}},
     kArea,
     0,
     {{0, 0, 1000, 396}, {0, 508, 1000, 292}}},
    {"TopWindowTallerThanRoomLeavesMinimum",
     {kTop, kBottom},
     kRowTargets,
     {{0, 0, 1000, 700}, {}},
     kArea,
     0,
     {{0, 0, 1000, 396}, {0, 620, 1000, 180}}},
    // A shorter top window lets the row below grow up; a shorter bottom one changes nothing.
    {"TopWindowCameOutShorter",
     {kTop, kBottom},
     kRowTargets,
     {{0, 0, 1000, 300}, {}},
     kArea,
     0,
     {{0, 0, 1000, 396}, {0, 308, 1000, 492}}},
    {"BottomWindowCameOutShorter",
     {kTop, kBottom},
     kRowTargets,
     {{}, {0, 404, 1000, 300}},
     kArea,
     0,
     kRowTargets},
    // The middle row would keep only 48 points, below the 180-point minimum, so it stays.
    {"RowBelowTooShortToGiveWay",
     {{0, 0, 1, 0.4}, {0, 0.4, 1, 0.3}, {0, 0.7, 1, 0.3}},
     {{0, 0, 1000, 316}, {0, 324, 1000, 232}, {0, 564, 1000, 236}},
     {{0, 0, 1000, 500}, {}, {}},
     kArea,
     0,
     {{0, 0, 1000, 316}, {0, 324, 1000, 232}, {0, 564, 1000, 236}}},
    {"SingleWindowMovedNotResized",
     {kRight},
     {{504, 0, 496, 800}},
     {{504, 0, 600, 800}},
     kArea,
     0,
     {{400, 0, 496, 800}}},
    {"TargetOutsideAreaMovedIn",
     {kRight},
     {{900, 700, 392, 392}},
     {},
     kArea,
     0,
     {{608, 408, 392, 392}}},
    {"InnerSlotGrowsBothWays",
     {{0, 0, 0.3, 1}, {0.3, 0, 0.4, 1}, {0.7, 0, 0.3, 1}},
     {{0, 0, 296, 800}, {304, 0, 392, 800}, {704, 0, 296, 800}},
     {{}, {304, 0, 492, 800}, {}},
     kArea,
     0,
     {{0, 0, 246, 800}, {254, 0, 492, 800}, {754, 0, 246, 800}}},
    // The middle column has 152 points to give; the left column gives the next 56 through it.
    {"RightBorderWindowBorrowsThroughItsNeighbour",
     {{0, 0, 0.3, 1}, {0.3, 0, 0.4, 1}, {0.7, 0, 0.3, 1}},
     {{0, 0, 296, 800}, {304, 0, 392, 800}, {704, 0, 296, 800}},
     {{}, {}, {704, 0, 600, 800}},
     kArea,
     0,
     {{0, 0, 240, 800}, {248, 0, 240, 800}, {400, 0, 504, 800}}},
    {"LeftBorderWindowBorrowsThroughItsNeighbour",
     {{0, 0, 0.3, 1}, {0.3, 0, 0.4, 1}, {0.7, 0, 0.3, 1}},
     {{0, 0, 296, 800}, {304, 0, 392, 800}, {704, 0, 296, 800}},
     {{0, 0, 600, 800}, {}, {}},
     kArea,
     0,
     {{0, 0, 504, 800}, {512, 0, 240, 800}, {760, 0, 240, 800}}},
    // The left column gives half, the right one what it can, and the left one the rest.
    {"InnerSlotTakesTheRestFromTheLeft",
     {{0, 0, 0.5, 1}, {0.5, 0, 0.2, 1}, {0.7, 0, 0.3, 1}},
     {{0, 0, 496, 800}, {504, 0, 192, 800}, {704, 0, 296, 800}},
     {{}, {504, 0, 600, 800}, {}},
     kArea,
     0,
     {{0, 0, 240, 800}, {248, 0, 504, 800}, {760, 0, 240, 800}}},
    // A slot ending exactly at 0.96 counts as reaching the right border.
    {"SlotEndingAtTheBorderLimitGrowsLeft",
     {{0, 0, 0.16, 1}, {0.16, 0, 0.16, 1}, {0.32, 0, 0.64, 1}},
     {{0, 0, 316, 800}, {324, 0, 312, 800}, {644, 0, 1272, 800}},
     {{}, {}, {644, 0, 1500, 800}},
     {0, 0, 2000, 800},
     0,
     {{0, 0, 240, 800}, {248, 0, 240, 800}, {496, 0, 1420, 800}}},
    // Neither the row above nor the window's own row drops below 180 points.
    {"RowAboveKeepsTheMinimumHeight",
     {{0, 0, 1, 0.4}, {0, 0.4, 1, 0.3}, {0, 0.7, 1, 0.3}},
     {{0, 0, 1000, 316}, {0, 324, 1000, 232}, {0, 564, 1000, 236}},
     {{}, {}, {0, 564, 1000, 500}},
     kArea,
     0,
     {{0, 0, 1000, 316}, {0, 324, 1000, 180}, {0, 300, 1000, 500}}},
    {"ShortAreaKeepsTheMinimumHeight",
     {kTop, kBottom},
     {{0, 0, 1000, 146}, {0, 154, 1000, 146}},
     {{}, {0, 154, 1000, 200}},
     {0, 0, 1000, 300},
     0,
     {{0, 0, 1000, 180}, {0, 100, 1000, 180}}},
    {"AreaTooSmall",
     {kLeft, kRight},
     kColumnTargets,
     {{0, 0, 600, 800}, {}},
     {0, 0, 1000, 100},
     0,
     kColumnTargets},
    {"PaddingLeavesTooLittle",
     {kLeft, kRight},
     kColumnTargets,
     {{0, 0, 600, 800}, {}},
     kArea,
     450,
     kColumnTargets},
    {"NoActualFramesAndAllFit", {kLeft, kRight}, kColumnTargets, {}, kArea, 0, kColumnTargets},
};

class LayoutResolverReflowTable : public testing::TestWithParam<ReflowCase> {};

// Slots are handled in order and a later one may take room back. When both halves claim their
// width, the left grows by 104, then the right regains its 496, and the targets come out
// unchanged.
TEST_P(LayoutResolverReflowTable, MakesRoomForLargerWindows) {
    const ReflowCase& c = GetParam();
    // The gap of 8 must match the one built into the target frames, because the expected
    // neighbours are placed that far from a resized window.
    const WorkspaceGroup g = groupOf(c.slots, 8, c.padding);
    // Maps are compared exactly, so a slot that gained or lost its entry would fail as well as one
    // with a wrong frame. Slots without an actual frame are simply absent from the third argument.
    EXPECT_EQ(
        LayoutResolver::framesRespectingMinimumSizes(g, mapOf(c.targets), mapOf(c.actual), c.area),
        mapOf(c.out));
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutResolverReflowTable, testing::ValuesIn(kReflowCases),
                         [](const auto& info) { return info.param.name; });

TEST(LayoutResolverReflow, GroupWithoutSlotsReturnsTargets) {
    // This target sticks out of the area and, with a slot in the group, would be moved in to 608,
    // 408. Coming back untouched shows that a group without slots skips even that step.
    const FrameMap targets = mapOf({{900, 700, 392, 392}});
    EXPECT_EQ(LayoutResolver::framesRespectingMinimumSizes(groupOf({}), targets, {}, kArea),
              targets);
}

} // namespace
