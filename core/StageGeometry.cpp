/*
 * Computes the rectangles of a miniature desktop from an offered size and a group's normalized
 * slots. layout comes first: its work area and tile gap are what tileFrame, the handle functions
 * and splitPosition are meant to be given. mainSplit finds the fraction at which the handle sits,
 * and splitPosition turns a pointer position back into such a fraction. All functions are pure.
 */
#include "core/StageGeometry.h"

#include "core/SlotDescriptions.h"

#include <algorithm>
#include <cmath>

namespace vantory::StageGeometry {

// A size of 400 by 300 gives a stage of 390 by 290 and a work area of 366 by 250 at (17, 33). The
// floors of 100 and 80 keep the work area usable for small offers, even where it then reaches past
// the stage.
Layout layout(double width, double height, double groupGap) {
    Layout l;
    l.stage = Rect(5, 5, width - 10, height - 10);
    l.workArea = Rect(l.stage.x + 12, l.stage.y + 28, std::max(l.stage.width - 24, 100.0),
                      std::max(l.stage.height - 40, 80.0));
    // A stored gap may be any number: one wider than the work area (or not a number) is drawn
    // as far as the stage can show it.
    const double gap = groupGap * 0.9;
    // NaN is handled apart because clamp would pass it through. The inner max keeps the upper
    // bound from falling below 7, as clamp requires ordered bounds.
    l.tileGap =
        std::isnan(gap)
            ? 7.0
            : std::clamp(gap, 7.0, std::max(7.0, std::min(l.workArea.width, l.workArea.height)));
    return l;
}

// The value returned is the first slot's right edge, not the start of the slot that matched it. A
// first slot ending at 0.6 with another starting at 0.62 gives 0.6.
std::optional<double> mainSplit(const std::vector<LayoutSlot>& slots) {
    if (slots.size() < 2) return std::nullopt;
    const double s = slots.front().rect.x + slots.front().rect.width;
    if (!(s > 0.2 && s < 0.85)) return std::nullopt;
    for (const auto& slot : slots)
        if (std::abs(slot.rect.x - s) < 0.04) return s;
    return std::nullopt;
}

Rect tileFrame(const NormalizedRect& rect, const Rect& a, double tileGap) {
    // The argument order matters: max returns its first argument when the second is NaN, so a NaN
    // position becomes 0 and a NaN size 0.05. Capping the position at 0.95 leaves room for that
    // smallest size.
    const double x = std::min(0.95, std::max(0.0, rect.x));
    const double y = std::min(0.95, std::max(0.0, rect.y));
    const double w = std::min(std::max(0.05, rect.width), 1 - x);
    const double h = std::min(std::max(0.05, rect.height), 1 - y);
    // Two neighbours each give up half a gap, so a full one appears between them. The 0.005
    // margins let an edge that misses the border by a rounding error still count as outer.
    const double e = tileGap / 2;
    const double left = x > 0.005 ? e : 0;
    const double top = y > 0.005 ? e : 0;
    const double right = x + w < 0.995 ? e : 0;
    const double bottom = y + h < 0.995 ? e : 0;
    return Rect(a.x + x * a.width + left, a.y + y * a.height + top,
                std::max(w * a.width - left - right, minimumTileSide),
                std::max(h * a.height - top - bottom, minimumTileSide));
}

Point handleCenter(const Rect& a, double split) {
    return {a.x + a.width * split, a.y + a.height / 2};
}

// Only the width is padded: 4 + 2 × 10 = 24 points, centred on the split.
Rect handleHitArea(const Rect& a, double split) {
    const auto c = handleCenter(a, split);
    const double w = handleWidth + 2 * handleHitPadding;
    return Rect(c.x - w / 2, c.y - handleHeight / 2, w, handleHeight);
}

// The inverse of the x that handleCenter computes.
double splitPosition(double x, const Rect& a) {
    return (x - a.x) / a.width;
}

// A terminal text wins over a browser one. For a browser, the style tells whether the text begins
// with a profile or is just the address.
std::optional<TileDetail> tileDetail(const LayoutSlot& slot) {
    if (auto t = terminalDetailText(slot)) return TileDetail{*t, DetailStyle::terminal};
    auto b = browserDetailText(slot);
    if (!b) return std::nullopt;
    return TileDetail{*b, browserProfileLabel(slot) ? DetailStyle::browserProfile
                                                    : DetailStyle::browser};
}

} // namespace vantory::StageGeometry
