#include "linux/Struts.h"

namespace vantory::x11 {

namespace {

// Spans are inclusive pixel ranges; a monitor covers [min, max).
bool spanOverlaps(double start, double end, double min, double max) {
    return start < max && end >= min;
}

} // namespace

bool Strut::fromCardinals(const std::vector<uint32_t>& v, Size root, Strut& out) {
    if (v.size() != 12 && v.size() != 4) return false;
    Strut s;
    s.left = v[0];
    s.right = v[1];
    s.top = v[2];
    s.bottom = v[3];
    if (v.size() == 12) {
        s.leftStartY = v[4];
        s.leftEndY = v[5];
        s.rightStartY = v[6];
        s.rightEndY = v[7];
        s.topStartX = v[8];
        s.topEndX = v[9];
        s.bottomStartX = v[10];
        s.bottomEndX = v[11];
    } else {
        s.leftEndY = s.rightEndY = root.height - 1;
        s.topEndX = s.bottomEndX = root.width - 1;
    }
    out = s;
    return true;
}

Rect usableArea(const Rect& monitor, const std::vector<Strut>& struts, Size root) {
    const Rect m = monitor.standardized();
    double minX = m.minX(), maxX = m.maxX(), minY = m.minY(), maxY = m.maxY();
    for (const Strut& s : struts) {
        if (s.top > m.minY() && s.top <= m.maxY() &&
            spanOverlaps(s.topStartX, s.topEndX, m.minX(), m.maxX()))
            minY = std::max(minY, s.top);
        const double bottomEdge = root.height - s.bottom;
        if (s.bottom > 0 && bottomEdge < m.maxY() && bottomEdge >= m.minY() &&
            spanOverlaps(s.bottomStartX, s.bottomEndX, m.minX(), m.maxX()))
            maxY = std::min(maxY, bottomEdge);
        if (s.left > m.minX() && s.left <= m.maxX() &&
            spanOverlaps(s.leftStartY, s.leftEndY, m.minY(), m.maxY()))
            minX = std::max(minX, s.left);
        const double rightEdge = root.width - s.right;
        if (s.right > 0 && rightEdge < m.maxX() && rightEdge >= m.minX() &&
            spanOverlaps(s.rightStartY, s.rightEndY, m.minY(), m.maxY()))
            maxX = std::min(maxX, rightEdge);
    }
    if (maxX <= minX || maxY <= minY) return Rect(minX, minY, 0, 0);
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

} // namespace vantory::x11
