/*
 * Checks a hex colour parser, a repeating slot palette and the look of crystal glass against fixed
 * values. The parser cases pair a text with the colour it must give, either built by rgb255 or the
 * shared fallback. The look is read at several depths, first unselected and then selected, where
 * depth must stop mattering.
 */
#include "core/Color.h"
#include "core/GlassLook.h"

#include <gtest/gtest.h>

using namespace vantory;

namespace {
constexpr Rgba rgb255(int r, int g, int b) {
    // The 255.0 keeps the division in floating point; with integers, 0x38 / 255 would be 0.
    return {r / 255.0, g / 255.0, b / 255.0, 1};
}
} // namespace

TEST(ColorFromHex, ReadsSixCharactersAndFallsBackOtherwise) {
    struct Case {
        const char* text;
        Rgba color;
    } cases[] = {
        {"#38BDF8", rgb255(0x38, 0xBD, 0xF8)},
        {"#38bdf8", rgb255(0x38, 0xBD, 0xF8)},
        {"38BDF8", rgb255(0x38, 0xBD, 0xF8)},
        {"  #38BDF8 ", rgb255(0x38, 0xBD, 0xF8)},
        {"(#38BDF8);", rgb255(0x38, 0xBD, 0xF8)},
        {"#FFF", hexFallbackColor},      // short form
        {"#38BDF8FF", hexFallbackColor}, // with alpha
        {"", hexFallbackColor},
        {"#-!.", hexFallbackColor},
        {"38B DF8", hexFallbackColor},     // inner space stays: seven characters
        {"12G456", rgb255(0, 0, 0x12)},    // the read stops at G
        {"G12345", rgb255(0, 0, 0)},       // nothing read
        {"0x1234", rgb255(0, 0x12, 0x34)}, // the prefix is read, the length counts it
        {"\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9", rgb255(0, 0, 0)}, // six Unicode letters
        {"\u00B7ABCDEF\u00B7", rgb255(0xAB, 0xCD, 0xEF)},          // middle dot is trimmed
        {"e\u0301e\u0301e\u0301", hexFallbackColor},               // three perceived characters
        {"\xFF"
         "ABCDEF",
         rgb255(0xAB, 0xCD, 0xEF)}, // an invalid byte is trimmed
    };
    for (const auto& c : cases)
        EXPECT_EQ(colorFromHex(c.text), c.color) << c.text;
    // The table compares with the constant by name only, so its actual value is pinned here.
    EXPECT_EQ(hexFallbackColor, (Rgba{0.22, 0.74, 0.97, 1}));
}

TEST(GlassTokens, SlotColoursRepeatEverySixSlots) {
    EXPECT_EQ(GlassTokens::slotColor(0), (Rgba{0.22, 0.62, 1.0, 1}));
    EXPECT_EQ(GlassTokens::slotColor(6), GlassTokens::slotColor(0));
    // Slot 11 wraps to 11 - 6 = 5, the last colour before the palette repeats.
    EXPECT_EQ(GlassTokens::slotColor(11), (Rgba{0.38, 0.84, 0.96, 1}));
}

TEST(CrystalGlassLook, FollowsDepthUnlessSelected) {
    auto clear = crystalGlassLook(false, 0);
    EXPECT_EQ(clear.glassTint.alpha, 0);
    EXPECT_EQ(clear.veil.top, grey(0.16, 0));
    EXPECT_DOUBLE_EQ(clear.veil.bottom.alpha, 0.18);
    EXPECT_EQ(clear.veil.bottom.red, 0.06);
    EXPECT_EQ(clear.edgeWidth, 0.75);

    auto deep = crystalGlassLook(false, 1);
    EXPECT_EQ(deep.glassTint, black(0.55));
    EXPECT_EQ(deep.veil.bottom.alpha, 0.88); // capped, not 1.18

    // Each depth is compared with the selected look at depth 0, so a selected pane that picked up
    // depth would fail.
    for (double depth : {0.0, 0.68, 0.72, 1.0}) {
        auto selected = crystalGlassLook(true, depth);
        EXPECT_EQ(selected, crystalGlassLook(true, 0)) << depth;
        EXPECT_EQ(selected.glassTint, white(0.14));
        EXPECT_EQ(selected.edge, (VerticalGradient{white(0.68), white(0.18)}));
        EXPECT_EQ(selected.edgeWidth, 1.0);
    }
}
