/*
 * Checks the measurements behind small controls: preview and glyph tiles, keycaps, a step slider
 * and a segmented row. Inputs are plain numbers, so no window is needed. The slider part follows a
 * drag from pointer position to value, then checks that dots, thumb and key steps agree with the
 * same range.
 */
#include "core/KitLayout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantory;

namespace {
// Tile positions come from fractions and gaps, so a tiny tolerance absorbs floating-point error.
void expectRect(const Rect& actual, const Rect& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
    EXPECT_NEAR(actual.width, expected.width, 1e-9) << what;
    EXPECT_NEAR(actual.height, expected.height, 1e-9) << what;
}
} // namespace

TEST(KitLayout, MiniPreviewAndGlyphTiles) {
    // Only edges inside the area give up half the gap. In the 120-wide preview the inner width is
    // 112, so a half is 56 - 3.5 / 2 = 54.25, while the full-area tile keeps all 112. The 40-wide
    // glyph has no margin: 20 - 1.5 / 2 = 19.25.
    struct Case {
        const char* what;
        bool glyph;
        Size size;
        NormalizedRect rect;
        Rect tile;
    } cases[] = {
        {"preview left half", false, {120, 80}, {0, 0, 0.5, 1}, {4, 4, 54.25, 72}},
        {"preview right half", false, {120, 80}, {0.5, 0, 0.5, 1}, {61.75, 4, 54.25, 72}},
        {"preview whole area", false, {120, 80}, {0, 0, 1, 1}, {4, 4, 112, 72}},
        {"preview clamped, 8-point floor",
         false,
         {64, 44},
         {0.97, 0.2, 0.5, 0.01},
         {59.35, 11.85, 8, 8}},
        {"glyph left half", true, {40, 26}, {0, 0, 0.5, 1}, {0, 0, 19.25, 26}},
        {"glyph right half", true, {40, 26}, {0.5, 0, 0.5, 1}, {20.75, 0, 19.25, 26}},
        {"glyph narrow gap", true, {16, 11}, {0.5, 0, 0.5, 1}, {8.6, 0, 7.4, 11}},
        {"glyph x beyond the edge", true, {40, 26}, {1.2, 0, 0.5, 1}, {38.75, 0, 1.25, 26}},
        {"glyph zero width widened first", true, {40, 26}, {0.5, 0, 0, 1}, {20.75, 0, 1, 26}},
    };
    for (const auto& c : cases)
        expectRect(c.glyph ? layoutGlyphTile(c.rect, c.size) : miniPreviewTile(c.rect, c.size),
                   c.tile, c.what);

    // The larger metrics start at exactly 96, so 95.9 already gets the small ones.
    EXPECT_EQ(miniPreviewMetrics(96).tileGap, 3.5);
    EXPECT_EQ(miniPreviewMetrics(95.9).tileGap, 2.5);
    EXPECT_EQ(miniPreviewMetrics(95.9).cardCornerRadius, 7);
    EXPECT_EQ(layoutGlyphMetrics(28).gap, 1.2);
    EXPECT_EQ(layoutGlyphMetrics(28).cornerRadius, 1.5);
    EXPECT_EQ(layoutGlyphMetrics(30).gap, 1.5);
    EXPECT_EQ(layoutGlyphMetrics(30).cornerRadius, 2);

    // The percentage needs both the flag and enough height: 18 is too low, 19 is enough.
    EXPECT_FALSE(miniPreviewShowsPercentage({0, 0, 40, 18}, true));
    EXPECT_TRUE(miniPreviewShowsPercentage({0, 0, 40, 19}, true));
    EXPECT_FALSE(miniPreviewShowsPercentage({0, 0, 40, 19}, false));
    EXPECT_EQ(miniPreviewIconSide(100, false), 26);
    EXPECT_EQ(miniPreviewIconSide(10, false), 8.5);
    EXPECT_EQ(miniPreviewIconSide(20, true), 12);
}

TEST(KitLayout, KeycapSizes) {
    auto label = keycapLabelMetrics(11);
    EXPECT_NEAR(label.height, 20.9, 1e-12);
    EXPECT_NEAR(label.padding, 6.82, 1e-12);
    // An empty label is as wide as its two paddings, 2 × 6.82 = 13.64.
    EXPECT_NEAR(label.width(0), 13.64, 1e-12);
    auto studio = studioKeycapMetrics(10);
    EXPECT_NEAR(studio.height, 21, 1e-12);
    EXPECT_NEAR(studio.padding, 5.5, 1e-12);
    EXPECT_NEAR(studio.width(2), 21, 1e-12);  // the minimum width
    // The text and both paddings give 60 + 2 × 5.5 = 71; for a text of 2 that sum is only 13, so
    // the minimum of 21 wins.
    EXPECT_NEAR(studio.width(60), 71, 1e-12); // a long text widens it
}

TEST(KitLayout, ShortcutKeycaps) {
    using V = std::vector<std::string>;
    // A glyph text is split at spaces only when its parts are short; one longer part keeps the
    // whole text, outer spaces included, as a single cap. Repeated spaces give no empty cap, yet
    // an empty text still gives one.
    struct Case {
        const char* glyph;
        V caps;
    } cases[] = {
        {"\u2303 \u21E5", {"\u2303", "\u21E5"}},
        {"\u2303  \u21E5", {"\u2303", "\u21E5"}},
        {" \u2325 Tab ", {" \u2325 Tab "}}, // "Tab" has three characters
        {"\u21EA Hold", {"\u21EA Hold"}},
        {"Middle click", {"Middle click"}},
        {"F5", {"F5"}}, // one key is one cap
        {"", {""}},
        {"\u2318 e\u0301x", {"\u2318", "e\u0301x"}}, // two perceived characters
        {"\u2303 \u2325 \u2318 K", {"\u2303", "\u2325", "\u2318", "K"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortcutKeycaps(c.glyph), c.caps) << c.glyph;
}

TEST(KitLayout, StepSliderArithmetic) {
    StepSliderModel spacing{0, 20, 2};
    EXPECT_EQ(spacing.stepCount(), 10);
    EXPECT_EQ(spacing.trackWidth(216), 200);
    // The track starts 8 points in, so x = 58 is 50 / 200 of the range: 5, or 2.5 steps, which
    // becomes 3 steps and the value 6. From 1 to 10, x = 30 gives 1.99 and lands on 2: values snap
    // to multiples of the step, not to steps counted from the lower bound.
    struct Drag {
        StepSliderModel model;
        double x;
        double value;
    } drags[] = {
        {spacing, 8, 0},    {spacing, 208, 20},    {spacing, 58, 6}, // 2.5 steps round away
        {spacing, -50, 0},  {spacing, 400, 20},    {{1, 10, 2}, 30, 2},
        {{1, 10, 2}, 0, 1}, {{1, 10, 2}, 200, 10},
    };
    for (const auto& d : drags)
        EXPECT_EQ(d.model.dragValue(d.x, 216), d.value) << d.model.lower << " " << d.x;

    // Dots of steps reached are hidden.
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(spacing.dotHidden(i, 8), i <= 4) << i;
    for (int i = 0; i <= 10; ++i)
        EXPECT_TRUE(spacing.dotHidden(i, 25)) << i;
    EXPECT_EQ(spacing.thumbCenter(25, 216), 208);
    EXPECT_EQ(spacing.dotCenterX(10, 216), 208);

    // A drag within one step writes once.
    double value = 4;
    int writes = 0;
    // These positions stand for 5 to 5.8, which all snap to 6, so only the first one changes the
    // value from 4.
    for (double x : {58.0, 59.0, 60.0, 62.0, 66.0})
        writes += spacing.dragChanged(x, 216, value);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(value, 6);
    // NaN compares unequal to everything, so the drag must count as a change and replace it with a
    // real value.
    double nan = std::nan("");
    EXPECT_TRUE(spacing.dragChanged(8, 216, nan));
    EXPECT_EQ(nan, 0);

    // Key steps are clamped, 19 + 2 to 20 and 1 - 2 to 0, but not snapped: 7 goes to 9.
    EXPECT_EQ(spacing.increment(19), 20);
    EXPECT_EQ(spacing.decrement(1), 0);
    EXPECT_EQ(spacing.increment(7), 9);
    // The spoken value drops the fraction instead of rounding, and -0.5 must not read as "-0".
    EXPECT_EQ(StepSliderModel::accessibilityValue(7.9), "7");
    EXPECT_EQ(StepSliderModel::accessibilityValue(20), "20");
    EXPECT_EQ(StepSliderModel::accessibilityValue(-0.5), "0");
}

TEST(KitLayout, SegmentsShareTheRow) {
    // Three segments leave 9 points unused and one leaves 5, so each further segment costs 2 more:
    // (300 - 9) / 3 = 97. A count of 0 must give 0 rather than divide by it.
    EXPECT_EQ(segmentWidth(300, 3), 97);
    EXPECT_EQ(segmentWidth(300, 1), 295);
    EXPECT_EQ(segmentWidth(300, 0), 0);
}
