/*
 * Checks window-system helpers that work on plain values, so no test here opens a display:
 * decoding of text properties, window roles and layers, frame geometry, and the area of a monitor
 * left usable. Most tests walk a table of rows and compare one call per row with its expected
 * value. The strut tests build on each other: raw cardinals are first parsed into a Strut against
 * the root size, and the result then goes to usableArea with a monitor and, in the last test, work
 * area hints. The root size and the two monitor rectangles are shared constants, so the expected
 * numbers hold only for that layout.
 */
#include "linux/Struts.h"
#include "linux/TextProperty.h"
#include "linux/WindowRole.h"
#include "linux/X11Window.h"

#include <gtest/gtest.h>

namespace vantory::x11 {
namespace {

// The result is UTF-8 whatever the input encoding: the single Latin-1 byte E9 becomes the pair C3
// A9, and a byte that is invalid in UTF-8 becomes EF BF BD, the replacement character.
TEST(TextProperty, DecodesTitlesToValidUtf8) {
    struct Case {
        const char* name;
        // The row with an embedded NUL passes its length, 5, because building the string from the
        // bare literal would stop after "ab" and the cut would go untested. The literals around
        // \xFF are split because a following "b" would be read as another hex digit.
        std::string bytes;
        TextEncoding encoding;
        std::string expected;
    } cases[] = {
        {"plain", "xterm", TextEncoding::utf8, "xterm"},
        {"utf8 kept", "caf\xC3\xA9", TextEncoding::utf8, "caf\xC3\xA9"},
        {"latin1 converted", "caf\xE9", TextEncoding::latin1, "caf\xC3\xA9"},
        {"invalid replaced",
         "a\xFF"
         "b",
         TextEncoding::utf8,
         "a\xEF\xBF\xBD"
         "b"},
        {"cut at NUL", std::string("ab\0cd", 5), TextEncoding::utf8, "ab"},
        {"empty", "", TextEncoding::latin1, ""},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure message, which would otherwise show only the compared
        // values.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeTextProperty(c.bytes, c.encoding), c.expected);
    }
}

TEST(TextProperty, SplitsClassLists) {
    // The length 12 counts both NULs, 5 + 1 + 5 + 1. The closing NUL ends the second item and must
    // not add an empty third one.
    EXPECT_EQ(splitTextList(std::string("xterm\0XTerm\0", 12), TextEncoding::latin1),
              (std::vector<std::string>{"xterm", "XTerm"}));
    // A last item without a closing NUL still counts.
    EXPECT_EQ(splitTextList(std::string("only", 4), TextEncoding::utf8),
              (std::vector<std::string>{"only"}));
    // Each item is decoded by itself, so the bad byte in the second leaves the first intact.
    EXPECT_EQ(splitTextList(std::string("a\0\xFF\0", 4), TextEncoding::utf8),
              (std::vector<std::string>{"a", "\xEF\xBF\xBD"}));
}

TEST(WindowRole, SubroleAndLayerFollowTypeAndTransience) {
    struct Case {
        WindowKind kind;
        bool transient;
        // Empty for docks and desktops, which get no subrole at all, unlike the kinds that fall
        // back to the floating one.
        std::optional<std::string> subrole;
    } cases[] = {
        {WindowKind::normal, false, "AXStandardWindow"},
        {WindowKind::normal, true, "AXDialog"},
        {WindowKind::dialog, false, "AXDialog"},
        {WindowKind::utility, false, "AXFloatingWindow"},
        {WindowKind::splash, false, "AXFloatingWindow"},
        {WindowKind::other, false, "AXFloatingWindow"},
        {WindowKind::dock, false, std::nullopt},
        {WindowKind::desktop, false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(subroleFor(c.kind, c.transient), c.subrole);
    // Of the two flags, the first lifts a normal window to 3 and the second drops it to -1. Both
    // set together is not covered.
    EXPECT_EQ(layerFor(WindowKind::normal, false, false), 0);
    EXPECT_EQ(layerFor(WindowKind::utility, false, false), 0);
    EXPECT_EQ(layerFor(WindowKind::normal, true, false), 3);
    EXPECT_EQ(layerFor(WindowKind::dock, false, false), 20);
    EXPECT_EQ(layerFor(WindowKind::normal, false, true), -1);
}

TEST(FrameExtents, OuterAndClientConvertBothWays) {
    // The order is left, right, top, bottom. The outer frame grows from the client by these: x 101
    // - 1 = 100, y 220 - 20 = 200, width 298 + 1 + 1 = 300, height 175 + 20 + 5 = 200.
    const Extents decorations{1, 1, 20, 5};
    const Extents shadow{10, 10, 8, 12};
    const Rect client(101, 220, 298, 175);
    EXPECT_EQ(outerFromClient(client, decorations, {}), Rect(100, 200, 300, 200));
    EXPECT_EQ(clientFromOuter(Rect(100, 200, 300, 200), decorations, {}), client);
    // A client-side shadow lies inside the client area but outside the visible frame.
    const Rect csd(0, 0, 520, 420);
    // A shadow works the other way and shrinks the frame: 520 - 10 - 10 = 500 wide and 420 - 8 -
    // 12 = 400 high, starting at (10, 8).
    EXPECT_EQ(outerFromClient(csd, {}, shadow), Rect(10, 8, 500, 400));
    // With both kinds of extents given, this pins only that the two functions undo each other, not
    // what the frame in between is.
    EXPECT_EQ(clientFromOuter(outerFromClient(csd, decorations, shadow), decorations, shadow), csd);
}

// Two monitors side by side.
const Size root{3840, 1080};
const Rect left(0, 0, 1920, 1080);
const Rect right(1920, 0, 1920, 1080);

// Parses against the side-by-side root above, so a test with another layout must call
// fromCardinals itself.
Strut strut(const std::vector<uint32_t>& v) {
    Strut s;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(Strut::fromCardinals(v, root, s));
    return s;
}

// Range ends are inclusive: a top strut ending at column 1919 misses the right monitor, which
// starts at 1920. A right strut counts from the root's edge, so 64 leaves 3840 - 64 - 1920 = 1856
// columns. The 50-row panel covers only columns 0 to 500 yet lowers the whole top edge, since the
// result is a single rectangle.
TEST(Struts, UsableAreaPerMonitor) {
    struct Case {
        const char* name;
        Rect monitor;
        std::vector<Strut> struts;
        Rect expected;
    } cases[] = {
        {"no struts", left, {}, left},
        {"top panel on the left monitor only",
         left,
         {strut({0, 0, 30, 0, 0, 0, 0, 0, 0, 1919, 0, 0})},
         Rect(0, 30, 1920, 1050)},
        {"that panel leaves the right monitor alone",
         right,
         {strut({0, 0, 30, 0, 0, 0, 0, 0, 0, 1919, 0, 0})},
         right},
        {"bottom panel spanning both",
         right,
         {strut({0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 3839})},
         Rect(1920, 0, 1920, 1040)},
        {"right dock measured from the root's right edge",
         right,
         {strut({0, 64, 0, 0, 0, 0, 0, 1079, 0, 0, 0, 0})},
         Rect(1920, 0, 1856, 1080)},
        {"left dock on the left monitor",
         left,
         {strut({48, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0})},
         Rect(48, 0, 1872, 1080)},
        {"old four-value strut reserves the whole edge",
         right,
         {strut({0, 0, 25, 0})},
         Rect(1920, 25, 1920, 1055)},
        {"the widest of two panels on one edge",
         left,
         {strut({0, 0, 30, 0, 0, 0, 0, 0, 0, 1919, 0, 0}),
          strut({0, 0, 50, 0, 0, 0, 0, 0, 0, 500, 0, 0})},
         Rect(0, 50, 1920, 1030)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(usableArea(c.monitor, c.struts, root), c.expected);
    }
    Strut ignored;
    // Three values fit neither the four-value nor the twelve-value form, so parsing must report
    // failure.
    EXPECT_FALSE(Strut::fromCardinals({1, 2, 3}, root, ignored));
}

TEST(Struts, InnerEdgeStrutOfAStackedMonitorDoesNotCutTheOther) {
    // Two monitors stacked: a top strut of the upper one never reaches the lower one.
    const Size root{1920, 2160};
    // Parsed directly instead of through strut(), which would use the side-by-side root rather
    // than the local one.
    Strut top;
    ASSERT_TRUE(Strut::fromCardinals({0, 0, 30, 0, 0, 0, 0, 0, 0, 1919, 0, 0}, root, top));
    EXPECT_EQ(usableArea(Rect(0, 1080, 1920, 1080), {top}, root), Rect(0, 1080, 1920, 1080));
    // A strut taller than the monitor leaves an empty area, not a negative one.
    Strut huge;
    // The strut takes as many rows as the upper monitor has, 1080 - 1080 = 0.
    ASSERT_TRUE(Strut::fromCardinals({0, 0, 1080, 0, 0, 0, 0, 0, 0, 1919, 0, 0}, root, huge));
    EXPECT_TRUE(usableArea(Rect(0, 0, 1920, 1080), {huge}, root).isEmpty());
}

// Each desktop owns four values, x, y, width and height, so desktop 2 starts at index 8 and
// desktop 4 would start at 16, past the end. In the closing check 0xFFFFFF00 is read as the signed
// value -256, the zero-width rectangle is dropped, and so are the two leftover sevens.
TEST(Struts, WorkAreaOfTheCurrentDesktop) {
    const std::vector<uint32_t> fourDesktops{0, 0,  1920, 1054, 0, 0, 1920, 1054,
                                             0, 24, 1920, 1056, 0, 0, 0,    0};
    struct Case {
        const char* name;
        std::vector<uint32_t> values;
        std::optional<uint32_t> desktop;
        std::optional<Rect> expected;
    } cases[] = {
        {"the current desktop's own rectangle", fourDesktops, 2, Rect(0, 24, 1920, 1056)},
        {"the first desktop", fourDesktops, 0, Rect(0, 0, 1920, 1054)},
        {"an empty rectangle says nothing, not another desktop's", fourDesktops, 3, std::nullopt},
        {"a desktop past the list", fourDesktops, 4, std::nullopt},
        {"no current desktop to pick by", fourDesktops, std::nullopt, std::nullopt},
        {"one rectangle serves every desktop", {0, 0, 1920, 1060}, 5, Rect(0, 0, 1920, 1060)},
        {"one rectangle without a current desktop",
         {0, 0, 1920, 1060},
         std::nullopt,
         Rect(0, 0, 1920, 1060)},
        {"a short list", {0, 0, 1920}, 0, std::nullopt},
        {"none", {}, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WorkAreaHints::workAreaOf(c.values, c.desktop), c.expected);
    }
    // Per-monitor lists: coordinates may lie left of or above the root's origin; a trailing
    // partial rectangle and empty ones are left out.
    EXPECT_EQ(WorkAreaHints::rectanglesOf({0xFFFFFF00u, 0, 256, 1080, 1920, 0, 0, 1080, 7, 7}),
              std::vector<Rect>{Rect(-256, 0, 256, 1080)});
}

// Struts and work area are combined edge by edge: a strut down to row 24 and a work area ending at
// 1054 leave 1054 - 24 = 1030 rows. A work area that does not touch the monitor is ignored, but
// one that does and shares nothing with what the struts leave gives a zero size, as with rows from
// 600 against rows up to 500.
TEST(Struts, UsableAreaWithinTheWindowManagersWorkArea) {
    const Strut topPanelOnLeft = strut({0, 0, 24, 0, 0, 0, 0, 0, 0, 1919, 0, 0});
    struct Case {
        const char* name;
        Rect monitor;
        std::vector<Strut> struts;
        // The first member is the single rectangle, the second the per-monitor list. An entry from
        // the list is matched by position on the root, not by index, and replaces the single
        // rectangle for that monitor; without a match the single one applies.
        WorkAreaHints hints;
        Rect expected;
    } cases[] = {
        {"nothing published: the struts alone",
         left,
         {topPanelOnLeft},
         {},
         Rect(0, 24, 1920, 1056)},
        {"a toolbar that sets no strut is in the work area only",
         left,
         {},
         {Rect(0, 0, 3840, 1060), {}},
         Rect(0, 0, 1920, 1060)},
        {"each edge from whichever leaves less",
         left,
         {topPanelOnLeft},
         {Rect(0, 0, 3840, 1054), {}},
         Rect(0, 24, 1920, 1030)},
        {"one rectangle over both monitors cuts the other too",
         right,
         {},
         {Rect(0, 0, 3840, 1054), {}},
         Rect(1920, 0, 1920, 1054)},
        {"a work area of the primary monitor alone leaves the other whole",
         right,
         {},
         {Rect(0, 0, 1920, 1054), {}},
         right},
        {"cut at a panel on the right monitor's inner edge, it leaves the left whole",
         left,
         {},
         {Rect(1968, 0, 1872, 1080), {}},
         left},
        {"and cuts the right one there",
         right,
         {},
         {Rect(1968, 0, 1872, 1080), {}},
         Rect(1968, 0, 1872, 1080)},
        {"per-monitor areas in another order than the monitors'",
         left,
         {},
         {Rect(0, 32, 3840, 1048), {Rect(1920, 0, 1920, 1080), Rect(0, 32, 1920, 1048)}},
         Rect(0, 32, 1920, 1048)},
        {"a per-monitor area serves in place of the one rectangle",
         right,
         {},
         {Rect(0, 32, 3840, 1048), {Rect(1920, 0, 1920, 1080), Rect(0, 32, 1920, 1048)}},
         right},
        {"a per-monitor area and a strut",
         left,
         {strut({0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 1919})},
         {std::nullopt, {Rect(0, 32, 1920, 1048)}},
         Rect(0, 32, 1920, 1008)},
        {"no per-monitor area for this monitor: the one rectangle",
         right,
         {},
         {Rect(0, 0, 3840, 1050), {Rect(0, 32, 1920, 1048)}},
         Rect(1920, 0, 1920, 1050)},
        {"nothing in common: nothing usable",
         left,
         {strut({0, 0, 600, 0, 0, 0, 0, 0, 0, 1919, 0, 0})},
         {Rect(0, 0, 3840, 500), {}},
         Rect(0, 600, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(usableArea(c.monitor, c.struts, root, c.hints), c.expected);
    }
}

} // namespace
} // namespace vantory::x11
