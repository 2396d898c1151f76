/*
 * Sizes a pinned image card, centres it on the pointer and steps its opacity, with no state of its
 * own.
 */
#include "core/TacticalOverlayRules.h"

#include <algorithm>

namespace vantory::glasspin {

Size panelSize(Size image) {
    // The negated test also catches NaN, and the fallback replaces both sides.
    if (!(image.width > 0)) image = fallbackImageSize;
    // A height that cannot be measured takes the minimum.
    if (!(image.height >= 0)) image.height = 0;
    const double longer = std::max(image.width, image.height);
    // A 1000 by 500 image scales by 0.42 to 420 by 210. The minimum applies to each side
    // separately, so 1000 by 100 becomes 420 by 120, not 420 by 42.
    const double scale = longer > 0 ? std::min(longestSide / longer, 1.0) : 1.0;
    return {std::max(roundPoint(image.width * scale), minimumSize.width),
            std::max(roundPoint(image.height * scale), minimumSize.height)};
}

Rect panelFrame(Size image, Point pointer, double scale) {
    Size size = panelSize(image);
    size = {size.width * scale, size.height * scale};
    return {Point{pointer.x - size.width / 2, pointer.y - size.height / 2}, size};
}

// The thresholds lie between the steps, so an inexact opacity still advances correctly.
double nextOpacity(double opacity) {
    if (opacity > 0.85) return 0.72;
    if (opacity > 0.55) return 0.42;
    return initialOpacity;
}

} // namespace vantory::glasspin
