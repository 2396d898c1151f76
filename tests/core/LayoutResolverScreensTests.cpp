/*
 * Checks the functions that relate frames to screens: whether a window belongs to a screen, where
 * it lands on another one, which screen holds most windows, and how a frame makes room for a bar
 * at the bottom. Each test loops over a local table of independent cases. SCOPED_TRACE names the
 * case in a failure, and EXPECT_EQ lets the remaining cases run. Several cases sit on either side
 * of a limit, so shifting that limit or changing its comparison fails one of them.
 */
#include "core/LayoutResolver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vantory;

namespace {

// A window with area is on the screen if its centre is inside or at least 35 % of its area is.
// With the screen starting at 500, 300 of 800 points are inside, 37.5 %; starting at 700 it is 100
// of 800, 12.5 %. Minimum edges belong to the screen and maximum edges don't, so a centre on a
// shared border counts for one side only.
TEST(LayoutResolverScreens, IsWindowOnScreen) {
    struct Case {
        std::string name;
        Rect window, screen;
        bool on;
    } cases[] = {
        {"CentreOutsideSmallShare", {0, 0, 800, 600}, {700, 0, 1000, 1000}, false},
        {"CentreOutsideLargeShare", {0, 0, 800, 600}, {500, 0, 1000, 1000}, true},
        {"CentreInside", {100, 100, 200, 200}, {0, 0, 1000, 1000}, true},
        {"ZeroWidth", {100, 100, 0, 200}, {0, 0, 1000, 1000}, false},
        {"ZeroHeight", {100, 100, 200, 0}, {0, 0, 1000, 1000}, false},
        // Centre on the maximum corner is outside; the quarter inside is below 35 %.
        {"CentreOnMaxEdges", {900, 950, 200, 100}, {0, 0, 1000, 1000}, false},
        {"CentreOnMinEdges", {-100, -50, 200, 100}, {0, 0, 1000, 1000}, true},
        {"Disjoint", {2000, 0, 100, 100}, {0, 0, 1000, 1000}, false},
        {"ShareOfExactly35Percent", {0, 0, 100, 100}, {65, 0, 1000, 1000}, true},
        {"NegativeSizeReadStandardised", {800, 600, -800, -600}, {500, 0, 1000, 1000}, true},
        {"ScreenLeftOfPrimary", {-1000, 100, 400, 300}, {-1440, 0, 1440, 900}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LayoutResolver::isWindow(c.window, c.screen), c.on);
    }
}

// Position and size scale as shares of the source: 250 / 1000 = 0.25 gives x 1000 + 0.25 * 2000 =
// 1500. A width share below 0.12 is raised to it and then to the minimum in points, so 0.12 * 1000
// = 120 becomes 240. A frame running past the target moves back: width 600 starts at 3000 - 600 =
// 2400. A source or target with a side of 100 points yields the whole target.
TEST(LayoutResolverScreens, TranslatedFrame) {
    const Rect source{0, 0, 1000, 800};
    const Rect right{1000, 0, 1000, 800};
    const Rect wide{1000, 0, 2000, 1000};
    struct Case {
        std::string name;
        Rect frame, source, target;
        double minHeight;
        Rect out;
    } cases[] = {
        {"SourceTooNarrow", {0, 0, 50, 50}, {0, 0, 100, 800}, right, 180, right},
        {"TargetTooLow", {0, 0, 50, 50}, source, {1000, 0, 1000, 100}, 180, {1000, 0, 1000, 100}},
        {"SourceTooLow", {0, 0, 50, 50}, {0, 0, 1000, 100}, right, 180, right},
        {"Proportional", {250, 200, 500, 400}, source, wide, 180, {1500, 250, 1000, 500}},
        {"NarrowGetsMinimumShare",
         {100, 100, 100, 400},
         source,
         {1000, 0, 3000, 1000},
         180,
         {1300, 125, 360, 500}},
        {"NarrowGetsMinimumShareThenMinimumWidth",
         {100, 100, 100, 400},
         source,
         right,
         180,
         {1100, 100, 240, 400}},
        {"WiderThanSourceGetsFullWidth", {-100, 0, 1200, 800}, source, right, 180, right},
        {"StartingAtFarEdgeEndsAtTargetEdge",
         {950, 0, 300, 400},
         source,
         wide,
         180,
         {2400, 0, 600, 500}},
        {"MinimumLargerThanTarget", {0, 0, 500, 400}, source, right, 2000, {1000, 0, 500, 800}},
        {"TargetAboveAndLeftOfPrimary",
         {0, 0, 500, 400},
         source,
         {-1920, -200, 1920, 1080},
         180,
         {-1920, -200, 960, 540}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LayoutResolver::translatedFrame(c.frame, c.source, c.target, 240, c.minHeight),
                  c.out);
    }
}

// Another screen wins only with more windows than the current one and at least half of those lying
// on any screen. Two of three is enough, since the windows at nowhere don't count; two of five is
// not. A tie goes to the lower screen index, whatever the order of the windows.
TEST(LayoutResolverScreens, DominantScreenIndex) {
    const std::vector<Rect> screens{{0, 0, 1000, 800}, {1000, 0, 1000, 800}, {2000, 0, 1000, 800}};
    // The offset of 100 and size of 200 keep the window wholly inside one of the 1000-point
    // screens.
    const auto on = [](int screen) { return Rect(screen * 1000 + 100, 100, 200, 200); };
    const Rect nowhere{5000, 5000, 100, 100};
    struct Case {
        std::string name;
        std::vector<Rect> windows;
        std::vector<Rect> screens;
        std::size_t current;
        std::optional<std::size_t> out;
    } cases[] = {
        {"OutnumberedByOther", {on(1), on(1), on(1), on(0)}, screens, 0, 1},
        {"CurrentNotOutnumbered", {on(1), on(1), on(0), on(0)}, screens, 0, std::nullopt},
        {"HalfOfCountedWindows", {on(1), on(1), on(2), nowhere, nowhere}, screens, 0, 1},
        {"LessThanHalf", {on(1), on(1), on(2), on(2), on(0)}, screens, 0, std::nullopt},
        {"LargestOtherWins", {on(1), on(2), on(2), on(0)}, screens, 0, 2},
        {"TieGoesToFirstInList", {on(2), on(1)}, screens, 0, 1},
        {"AllOnCurrent", {on(1), on(1)}, screens, 1, std::nullopt},
        {"NoWindowOnAnyScreen", {nowhere}, screens, 0, std::nullopt},
        {"NoWindows", {}, screens, 0, std::nullopt},
        {"OneScreen", {on(0)}, {screens[0]}, 0, std::nullopt},
        {"CurrentOutsideList", {on(1), on(1)}, screens, 3, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LayoutResolver::dominantScreenIndex(c.windows, c.screens, c.current), c.out);
    }
}

// The usable frame ends at 900. A short bar at y 820 moves that to 820 - 8 = 812, so the height is
// 812 - 25 = 787. A tall bar, as at 120 points, may be overlapped: from y 750 the frame ends at
// 750 + 96 - 8 = 838, height 813. A bar counts only if it is at least 300 wide, 40 to 240 high and
// ends at most 32 points above the frame's bottom. If only 320 points would remain, the frame
// keeps its height.
TEST(LayoutResolverScreens, FrameAvoidingBottomBar) {
    const Rect usable{0, 25, 1440, 875};
    const Rect small{0, 25, 1440, 400};
    struct Case {
        std::string name;
        Rect frame, bar;
        double height; // the result's height; the rest of the frame never changes
    } cases[] = {
        {"ShortBar", usable, {200, 820, 1000, 80}, 787},
        {"TallBarReachesIntoIt", usable, {200, 750, 1000, 150}, 813},
        {"Height120IsTall", usable, {200, 780, 1000, 120}, 843},
        {"TallBarBelowNeverGrowsFrame", usable, {200, 850, 1000, 150}, 875},
        {"BarPastTheBottom", usable, {200, 880, 1000, 80}, 847},
        {"Width299", usable, {200, 820, 299, 80}, 875},
        {"Width300", usable, {200, 820, 300, 80}, 787},
        {"Height39", usable, {200, 861, 1000, 39}, 875},
        {"Height40", usable, {200, 860, 1000, 40}, 827},
        {"Height240", usable, {200, 660, 1000, 240}, 723},
        {"Height241", usable, {200, 659, 1000, 241}, 875},
        {"Ends33AboveBottom", usable, {200, 787, 1000, 80}, 875},
        {"Ends32AboveBottom", usable, {200, 788, 1000, 80}, 755},
        {"NotIntersecting", usable, {1440, 820, 1000, 80}, 875},
        {"Leaves321", small, {0, 355, 1440, 70}, 322},
        {"Leaves320", small, {0, 353, 1440, 70}, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect want{c.frame.x, c.frame.y, c.frame.width, c.height};
        EXPECT_EQ(LayoutResolver::frameAvoidingBottomBar(c.frame, c.bar, 96, 8), want);
    }
}

} // namespace
