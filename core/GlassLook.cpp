/*
 * Maps a state to plain colour, gradient and shadow values and keeps nothing between calls.
 * crystalGlassLook returns one of two complete looks, while studioButtonLook sets the shared
 * opacity and label colour first and lets the kind fill in its layers.
 */
#include "core/GlassLook.h"

#include <algorithm>

namespace vantory {

CrystalGlassLook crystalGlassLook(bool isSelected, double darkDepth) {
    if (isSelected)
        return {white(0.14), {white(0.24), white(0.10)}, {white(0.68), white(0.18)}, 1.0};
    // The lower veil stop runs 0.18 above darkDepth up to a cap: 0.5 gives 0.68, but 0.8 gives
    // 0.88.
    return {black(darkDepth * 0.55),
            {grey(0.16, darkDepth), grey(0.06, std::min(darkDepth + 0.18, 0.88))},
            {white(0.3), white(0.06)},
            0.75};
}

} // namespace vantory

namespace vantory {

StudioButtonLook studioButtonLook(StudioButtonKind kind, bool hovered, bool pressed) {
    StudioButtonLook look;
    look.opacity = pressed ? 0.78 : 1;
    look.labelColor = GlassTokens::textPrimary;
    switch (kind) {
    case StudioButtonKind::primary:
        look.semibold = true;
        look.fill = {{0.2, 0.6, 1.0, 1}, GlassTokens::accentBlue, {0, 0.44, 0.92, 1}};
        look.wash = white(hovered ? 0.08 : 0);
        look.border = VerticalGradient{white(0.4), white(0.06)};
        look.shadow = Shadow{GlassTokens::accentBlue.withOpacity(0.35), 8, 0, 3};
        break;
    case StudioButtonKind::secondary:
        look.fill = hovered ? std::vector<Rgba>{white(0.13), white(0.08)}
                            : std::vector<Rgba>{white(0.095), white(0.055)};
        look.wash = white(0);
        look.border = VerticalGradient{white(0.17), white(0.05)};
        look.shadow = Shadow{black(0.25), 3, 0, 1};
        break;
    // Fill, border and shadow stay unset, so hovering shows through label colour and wash alone.
    case StudioButtonKind::quiet:
        look.labelColor = hovered ? GlassTokens::textPrimary : GlassTokens::textSecondary;
        look.wash = white(hovered ? 0.075 : 0);
        break;
    }
    return look;
}

} // namespace vantory
