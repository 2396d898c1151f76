/*
 * Computes insets, overlaps and vertical flips from standardised edges, so negative sizes need no
 * special case.
 */
#include "core/Geometry.h"

namespace vantory {

Rect Rect::insetBy(double dx, double dy) const {
    Rect s = standardized();
    double nw = s.width - 2 * dx;
    double nh = s.height - 2 * dy;
    if (nw < 0 || nh < 0) return {};
    return {s.x + dx, s.y + dy, nw, nh};
}

Rect Rect::intersection(const Rect& o) const {
    double x0 = std::max(minX(), o.minX());
    double y0 = std::max(minY(), o.minY());
    double x1 = std::min(maxX(), o.maxX());
    double y1 = std::min(maxY(), o.maxY());
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// The old maximum edge becomes the new minimum: y 10 with height 20 under a primaryMaxY of 100
// gives y 70.
Rect flipRect(const Rect& r, double primaryMaxY) {
    return {r.minX(), primaryMaxY - r.maxY(), r.w(), r.h()};
}

Point flipPoint(Point p, double primaryMaxY) { return {p.x, primaryMaxY - p.y}; }

} // namespace vantory
