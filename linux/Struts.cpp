/*
 * Works out which part of a monitor windows may use. Raw property values become struts and
 * rectangles first; the struts then cut the monitor's edges inwards, and the result is intersected
 * with the window manager's hint that fits the monitor. Everything is in root coordinates, and an
 * area with nothing left keeps a position but has zero size.
 */
#include "linux/Struts.h"

namespace vantory::x11 {

namespace {

// Spans are inclusive pixel ranges; a monitor covers [min, max).
bool spanOverlaps(double start, double end, double min, double max) {
    // A span of 0 to 1919 does not touch a monitor that begins at 1920, while one ending at 1920
    // does.
    return start < max && end >= min;
}

} // namespace

bool Strut::fromCardinals(const std::vector<uint32_t>& v, Size root, Strut& out) {
    // Any other length leaves out untouched.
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
        // The ends are inclusive, so a root 1080 high gives 1079; the starts keep their default of
        // 0.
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
        // Tests use the whole monitor, not the area cut so far, so the order of the struts does
        // not matter. A top strut of 30 is ignored by a monitor that starts at y 1080, since its
        // band ends above it.
        if (s.top > m.minY() && s.top <= m.maxY() &&
            spanOverlaps(s.topStartX, s.topEndX, m.minX(), m.maxX()))
            minY = std::max(minY, s.top);
        // Measured up from the root's bottom: 40 reserved on a root 1080 high puts the edge at
        // 1040.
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

std::optional<Rect> WorkAreaHints::workAreaOf(const std::vector<uint32_t>& values,
                                              std::optional<uint32_t> desktop) {
    std::size_t at = 0;
    if (values.size() != 4) {
        // Desktop 1 needs at least 8 values and reads those from index 4. The index is widened
        // before the arithmetic so that a huge desktop number does not wrap in 32 bits.
        if (!desktop || values.size() < (std::size_t(*desktop) + 1) * 4) return std::nullopt;
        at = std::size_t(*desktop) * 4;
    }
    // An empty rectangle of the current desktop says nothing; another desktop's does not serve.
    const auto r = rectanglesOf(
        {values.begin() + std::ptrdiff_t(at), values.begin() + std::ptrdiff_t(at + 4)});
    if (r.empty()) return std::nullopt;
    return r.front();
}

std::vector<Rect> WorkAreaHints::rectanglesOf(const std::vector<uint32_t>& values) {
    std::vector<Rect> out;
    for (std::size_t i = 0; i + 4 <= values.size(); i += 4) {
        // The coordinates are signed (a monitor may lie left of or above the root's origin);
        // the sizes are not.
        const Rect r(static_cast<int32_t>(values[i]), static_cast<int32_t>(values[i + 1]),
                     values[i + 2], values[i + 3]);
        if (!r.isEmpty()) out.push_back(r);
    }
    return out;
}

Rect usableArea(const Rect& monitor, const std::vector<Strut>& struts, Size root,
                const WorkAreaHints& hints) {
    const Rect m = monitor.standardized();
    const Rect byStruts = usableArea(m, struts, root);
    std::optional<Rect> said;
    double overlap = 0;
    for (const Rect& r : hints.monitorAreas) {
        const Rect common = r.intersection(m);
        // On equal overlap the earlier rectangle stays.
        if (common.isEmpty() || common.w() * common.h() <= overlap) continue;
        overlap = common.w() * common.h();
        said = r;
    }
    if (!said && hints.workArea && hints.workArea->intersects(m)) said = hints.workArea;
    if (!said) return byStruts;
    const Rect common = byStruts.intersection(*said);
    // Nothing in common: nothing is usable, said where the struts leave it.
    return common.isEmpty() ? Rect(byStruts.x, byStruts.y, 0, 0) : common;
}

} // namespace vantory::x11
