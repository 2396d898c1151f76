/*
 * Checks how a group's slots become window frames in points and how a rectangle is flipped
 * vertically. Table entries pass through groupOf, which builds a group from short slot inputs, and
 * then through LayoutResolver::frames; the resulting map is compared with one built from the
 * expected rectangles. Both sides take their keys from slotId, so a slot's position in the input
 * ties it to its expected frame. Separate tests cover slots that share an id, and flipping.
 */
#include "core/LayoutResolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace vantory;

namespace {

// Input and expected map derive their ids from the same small number. Only the last byte carries
// it, so 0 to 255 are distinct and 256 would repeat 0.
Uuid slotId(int i) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = static_cast<std::uint8_t>(i);
    return Uuid(bytes);
}

// An aggregate with defaults, so an entry names only what it needs: {kLeftHalf} has no minimums,
// {kRightHalf, 1200} sets just the minimum width.
struct SlotInput {
    NormalizedRect rect;
    double minWidth = 0;
    double minHeight = 0;
    int id = -1; // -1: the slot's position
};

WorkspaceGroup groupOf(const std::vector<SlotInput>& inputs, double gap, double padding) {
    WorkspaceGroup g;
    g.gap = gap;
    g.outerPadding = padding;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        LayoutSlot s;
        // A non-negative id overrides the position, which lets a test give two slots the same id.
        s.id = slotId(inputs[i].id >= 0 ? inputs[i].id : static_cast<int>(i));
        s.rect = inputs[i].rect;
        s.minWidth = inputs[i].minWidth;
        s.minHeight = inputs[i].minHeight;
        g.slots.push_back(s);
    }
    return g;
}

const NormalizedRect kLeftHalf{0, 0, 0.5, 1};
const NormalizedRect kRightHalf{0.5, 0, 0.5, 1};
// The round sides keep fractions easy to trace: 0.005 is 5 points across and 4 points down.
const Rect kArea{0, 0, 1000, 800};
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct FramesCase {
    std::string name;
    std::vector<SlotInput> slots;
    double gap;
    double padding;
    Rect area;
    std::vector<Rect> expected; // by slot id 0, 1, …; empty: the empty map
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the case.
void PrintTo(const FramesCase& c, std::ostream* os) {
    *os << c.name;
}

// Half the gap comes off each slot edge that doesn't touch the border. With a gap of 8, a left
// edge at 0.006 becomes 6 + 4 = 10 and the right edge at 0.506 becomes 506 - 4 = 502, so the width
// is 492. At 0.004 the left edge counts as touching and stays at 4, so the width is 496. A minimum
// size is capped at the area and pushes the frame back inside: 600 points starting at 0.6 move to
// 1000 - 600 = 400.
const FramesCase kFramesCases[] = {
    {"HalvesWithGap",
     {{kLeftHalf}, {kRightHalf}},
     8,
     0,
     kArea,
     {{0, 0, 496, 800}, {504, 0, 496, 800}}},
    {"HalvesWithPadding",
     {{kLeftHalf}, {kRightHalf}},
     8,
     10,
     kArea,
     {{10, 10, 486, 780}, {504, 10, 486, 780}}},
    {"FullSlotGetsThePaddedAreaWithoutGap", {{{0, 0, 1, 1}}}, 8, 10, kArea, {{10, 10, 980, 780}}},
    // x and width round independently: the second frame ends one point past the area.
    {"OddGapRoundsHalvesAway",
     {{kLeftHalf}, {kRightHalf}},
     5,
     0,
     kArea,
     {{0, 0, 498, 800}, {503, 0, 498, 800}}},
    {"NegativeCoordinatesRoundAwayFromZero",
     {{kLeftHalf}, {kRightHalf}},
     5,
     0,
     {-1440, -200, 1440, 900},
     {{-1440, -200, 718, 900}, {-718, -200, 718, 900}}},
    {"AreaExactly100Wide", {{kLeftHalf}}, 0, 0, {0, 0, 100, 800}, {}},
    {"AreaExactly100High", {{kLeftHalf}}, 0, 0, {0, 0, 1000, 100}, {}},
    {"PaddingLeaves100", {{{0, 0, 1, 1}}}, 0, 10, {0, 0, 120, 800}, {}},
    {"PaddingLeaves101", {{{0, 0, 1, 1}}}, 0, 10, {0, 0, 121, 800}, {{10, 10, 101, 780}}},
    {"PaddingLargerThanArea", {{{0, 0, 1, 1}}}, 0, 600, kArea, {}},
    {"NoSlots", {}, 8, 0, kArea, {}},
    {"NegativeGapIsZero",
     {{kLeftHalf}, {kRightHalf}},
     -8,
     0,
     kArea,
     {{0, 0, 500, 800}, {500, 0, 500, 800}}},
    {"NaNGapIsZero",
     {{kLeftHalf}, {kRightHalf}},
     kNaN,
     0,
     kArea,
     {{0, 0, 500, 800}, {500, 0, 500, 800}}},
    {"NegativePaddingIsZero", {{{0, 0, 1, 1}}}, 0, -10, kArea, {{0, 0, 1000, 800}}},
    {"NaNPaddingIsZero", {{{0, 0, 1, 1}}}, 0, kNaN, kArea, {{0, 0, 1000, 800}}},
    {"MinimumWiderThanArea", {{kRightHalf, 1200}}, 8, 0, kArea, {{0, 0, 1000, 800}}},
    {"MinimumWidthSlidesLeft", {{{0.6, 0, 0.4, 1}, 600}}, 8, 0, kArea, {{400, 0, 600, 800}}},
    {"MinimumHeightSlidesUp", {{{0, 0.6, 1, 0.4}, 0, 500}}, 8, 0, kArea, {{0, 300, 1000, 500}}},
    {"LeftEdgeWithinSnapTouchesBorder", {{{0.004, 0, 0.5, 1}}}, 8, 0, kArea, {{4, 0, 496, 800}}},
    {"LeftEdgeBeyondSnapGetsHalfGap", {{{0.006, 0, 0.5, 1}}}, 8, 0, kArea, {{10, 0, 492, 800}}},
    {"RightEdgeWithinSnapTouchesBorder", {{{0, 0, 0.996, 1}}}, 8, 0, kArea, {{0, 0, 996, 800}}},
    {"RightEdgeBeyondSnapGetsHalfGap", {{{0, 0, 0.994, 1}}}, 8, 0, kArea, {{0, 0, 990, 800}}},
    // An edge exactly 0.005 from the border still touches it.
    {"LeftEdgeAtSnapTouchesBorder", {{{0.005, 0, 0.5, 1}}}, 8, 0, kArea, {{5, 0, 496, 800}}},
    {"RightEdgeAtSnapTouchesBorder", {{{0, 0, 0.995, 1}}}, 8, 0, kArea, {{0, 0, 995, 800}}},
    {"TopEdgeWithinSnapTouchesBorder", {{{0, 0.004, 1, 0.5}}}, 8, 0, kArea, {{0, 3, 1000, 396}}},
    {"TopEdgeAtSnapTouchesBorder", {{{0, 0.005, 1, 0.5}}}, 8, 0, kArea, {{0, 4, 1000, 396}}},
    {"TopEdgeBeyondSnapGetsHalfGap", {{{0, 0.006, 1, 0.5}}}, 8, 0, kArea, {{0, 9, 1000, 392}}},
    {"BottomEdgeWithinSnapTouchesBorder", {{{0, 0, 1, 0.996}}}, 8, 0, kArea, {{0, 0, 1000, 797}}},
    {"BottomEdgeAtSnapTouchesBorder", {{{0, 0, 1, 0.995}}}, 8, 0, kArea, {{0, 0, 1000, 796}}},
    {"BottomEdgeBeyondSnapGetsHalfGap", {{{0, 0, 1, 0.994}}}, 8, 0, kArea, {{0, 0, 1000, 791}}},
    {"StoredOutOfRangeIsClamped", {{{1.2, 0, 0, 1}}}, 8, 0, kArea, {{954, 0, 46, 800}}},
    // A negative minimum with a gap wider than the slot must not give a negative width.
    {"NegativeMinimumWithHugeGap",
     {{{0.45, 0, 0.05, 1}, -50, -50}},
     200,
     0,
     kArea,
     {{550, 0, 0, 800}}},
};

class LayoutResolverFramesTable : public testing::TestWithParam<FramesCase> {};

// Expected frames are keyed by position, so slots in this table must keep their default ids.
// Comparing whole maps also catches a missing or an extra slot.
TEST_P(LayoutResolverFramesTable, ResolvesSlotFrames) {
    const FramesCase& c = GetParam();
    const FrameMap got = LayoutResolver::frames(groupOf(c.slots, c.gap, c.padding), c.area);
    FrameMap want;
    for (std::size_t i = 0; i < c.expected.size(); ++i)
        want[slotId(static_cast<int>(i))] = c.expected[i];
    EXPECT_EQ(got, want);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LayoutResolverFramesTable, testing::ValuesIn(kFramesCases),
                         [](const auto& info) { return info.param.name; });

// The map holds one frame per id. The right half comes last, so its frame at 500 + 4 = 504
// remains.
TEST(LayoutResolverFrames, LaterSlotWithSameIdReplacesEarlier) {
    const WorkspaceGroup g = groupOf({{kLeftHalf, 0, 0, 7}, {kRightHalf, 0, 0, 7}}, 8, 0);
    const FrameMap got = LayoutResolver::frames(g, kArea);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got.at(slotId(7)), Rect(504, 0, 496, 800));
}

// The new y is h - y - height: 900 - 0 - 50 = 850, and flipping 850 gives 0 again. Negative sizes
// are normalised on the way, so the round trip is compared with the standardised input.
TEST(LayoutResolverFrames, FlipConvertsBothWays) {
    struct Case {
        Rect in;
        double h;
        Rect out;
    } cases[] = {
        {{0, 0, 100, 50}, 900, {0, 850, 100, 50}},
        {{0, 850, 100, 50}, 900, {0, 0, 100, 50}},
        {{-1440, 100, 1440, 900}, 1080, {-1440, 80, 1440, 900}},
        {{100, 50, -100, -50}, 900, {0, 850, 100, 50}}, // read standardised
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LayoutResolver::flipped(c.in, c.h), c.out);
        EXPECT_EQ(LayoutResolver::flipped(LayoutResolver::flipped(c.in, c.h), c.h),
                  c.in.standardized());
    }
}

} // namespace
