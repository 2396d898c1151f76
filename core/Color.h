#pragma once

// Colours as plain values (sRGB components and an opacity, each in [0, 1]), the one conversion
// from a colour text to a colour, and the shared colour tokens of the glass look.

#include <array>
#include <cstddef>
#include <string_view>

namespace vantory {

struct Rgba {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    // The same colour with its opacity multiplied by `opacity`.
    constexpr Rgba withOpacity(double opacity) const { return {red, green, blue, alpha * opacity}; }
    friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

constexpr Rgba white(double opacity) {
    return {1, 1, 1, opacity};
}
constexpr Rgba black(double opacity) {
    return {0, 0, 0, opacity};
}
constexpr Rgba grey(double level, double opacity = 1) {
    return {level, level, level, opacity};
}

// "#38BDF8" -> sRGB (56, 189, 248) / 255, opaque. Letters and digits (Unicode) are kept, anything
// else is trimmed from both ends; the rest is read as hexadecimal (an optional 0x, digits up to
// the first that is not one). Only a trimmed text of exactly six characters makes a colour from
// the number; any other text gives the fallback (0.22, 0.74, 0.97).
Rgba colorFromHex(std::string_view text);

inline constexpr Rgba hexFallbackColor{0.22, 0.74, 0.97, 1};

namespace GlassTokens {
inline constexpr Rgba hairline = white(0.085);
inline constexpr Rgba textPrimary = white(0.95);
inline constexpr Rgba textSecondary = white(0.62);
inline constexpr Rgba textTertiary = white(0.42);
inline constexpr Rgba accentBlue{0.039, 0.518, 1.0, 1};
inline constexpr Rgba accentGreen{0.188, 0.82, 0.345, 1};
inline constexpr Rgba accentOrange{1.0, 0.624, 0.039, 1};
inline constexpr std::array<Rgba, 6> slotPalette{{
    {0.22, 0.62, 1.0, 1},
    {0.2, 0.82, 0.56, 1},
    {1.0, 0.66, 0.22, 1},
    {0.72, 0.48, 1.0, 1},
    {1.0, 0.42, 0.58, 1},
    {0.38, 0.84, 0.96, 1},
}};
// The colour of the slot at position `index` of its group.
constexpr Rgba slotColor(std::size_t index) {
    return slotPalette[index % slotPalette.size()];
}
} // namespace GlassTokens

// The opaque surfaces of the settings window.
namespace StudioPalette {
inline constexpr Rgba canvasTop{0.09, 0.094, 0.106, 1};
inline constexpr Rgba canvasBottom{0.067, 0.07, 0.078, 1};
inline constexpr Rgba sidebarTop{0.118, 0.122, 0.137, 1};
inline constexpr Rgba sidebarBottom{0.094, 0.098, 0.11, 1};
inline constexpr Rgba separator = white(0.07);
inline constexpr Rgba mutedText = white(0.5);
// Given in a calibrated (generic) RGB space; taken as sRGB here, the difference is invisible.
inline constexpr Rgba windowBackground{0.078, 0.082, 0.092, 1};
} // namespace StudioPalette

} // namespace vantory

namespace vantory {
// `top` drawn over `bottom` (source over), both with straight alpha.
constexpr Rgba over(const Rgba& top, const Rgba& bottom) {
    const double a = top.alpha + bottom.alpha * (1 - top.alpha);
    if (a <= 0) return {0, 0, 0, 0};
    auto mix = [&](double t, double b) {
        return (t * top.alpha + b * bottom.alpha * (1 - top.alpha)) / a;
    };
    return {mix(top.red, bottom.red), mix(top.green, bottom.green), mix(top.blue, bottom.blue), a};
}
} // namespace vantory
