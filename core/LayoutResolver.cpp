#include "core/LayoutResolver.h"

#include <algorithm>

namespace vantory::LayoutResolver {

namespace {

// Both sides of the padded area must be strictly larger than this to hold any window.
constexpr double kMinArea = 100;
// An edge this close to the area's border touches it and gets no half gap.
constexpr double kNearStart = 0.005;
constexpr double kNearEnd = 0.995;

} // namespace

WorkspaceGroup inDevicePixels(WorkspaceGroup group, double devicePixelsPerPoint) {
    group.gap *= devicePixelsPerPoint;
    group.outerPadding *= devicePixelsPerPoint;
    for (LayoutSlot& slot : group.slots) {
        slot.minWidth *= devicePixelsPerPoint;
        slot.minHeight *= devicePixelsPerPoint;
    }
    return group;
}

FrameMap frames(const WorkspaceGroup& group, const Rect& area) {
    // A negative or NaN padding (or gap) fails the comparison and counts as 0.
    const double pad = group.outerPadding >= 0 ? group.outerPadding : 0;
    const Rect work = area.insetBy(pad, pad);
    FrameMap result;
    if (!(work.w() > kMinArea && work.h() > kMinArea) || group.slots.empty()) return result;

    const double half = (group.gap >= 0 ? group.gap : 0) * 0.5;
    const double minX = work.minX(), minY = work.minY(), maxX = work.maxX(), maxY = work.maxY();
    const double W = work.w(), H = work.h();

    for (const LayoutSlot& slot : group.slots) {
        const NormalizedRect r = slot.rect.clamped();
        const double left = r.x > kNearStart ? half : 0;
        const double right = r.x + r.width < kNearEnd ? half : 0;
        const double top = r.y > kNearStart ? half : 0;
        const double bottom = r.y + r.height < kNearEnd ? half : 0;

        // A negative minimum counts as none: with gaps wider than the slot it would otherwise
        // give a negative size and a frame outside the area.
        const double wantW = std::max({0.0, slot.minWidth, W * r.width - left - right});
        const double wantH = std::max({0.0, slot.minHeight, H * r.height - top - bottom});

        // A window widened by its minimum slides back until it ends at the far border.
        const double x = std::min(minX + W * r.x + left, maxX - std::min(W, wantW));
        const double y = std::min(minY + H * r.y + top, maxY - std::min(H, wantH));
        const double width = std::min(maxX - x, wantW);
        const double height = std::min(maxY - y, wantH);

        result[slot.id] = Rect(roundPoint(x), roundPoint(y), roundPoint(width), roundPoint(height));
    }
    return result;
}

Rect flipped(const Rect& rect, double primaryMaxY) {
    return flipRect(rect, primaryMaxY);
}

} // namespace vantory::LayoutResolver
