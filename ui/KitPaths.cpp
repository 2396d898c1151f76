/*
 * Replays a list of outline elements onto one QPainterPath in their given order, converting
 * radians to Qt's degrees on the way.
 */
#include "ui/KitPaths.h"

#include <numbers>

namespace vantory {

QPainterPath toPainterPath(const std::vector<PathElement>& elements) {
    constexpr double toDegrees = 180 / std::numbers::pi;
    QPainterPath path;
    for (const auto& e : elements) {
        switch (e.kind) {
        case PathElement::Kind::moveTo:
            path.moveTo(e.point.x, e.point.y);
            break;
        case PathElement::Kind::lineTo:
            path.lineTo(e.point.x, e.point.y);
            break;
        // Both angles change sign: a sweep of pi/2 becomes -90 degrees, a clockwise quarter turn.
        // arcTo also draws a line from the current point to the arc's start.
        case PathElement::Kind::arc:
            // Qt measures angles counter-clockwise on screen.
            path.arcTo(
                QRectF(e.center.x - e.radius, e.center.y - e.radius, 2 * e.radius, 2 * e.radius),
                -e.startAngle * toDegrees, -e.sweep * toDegrees);
            break;
        case PathElement::Kind::close:
            path.closeSubpath();
            break;
        }
    }
    return path;
}

} // namespace vantory
