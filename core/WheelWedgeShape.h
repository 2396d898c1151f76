#pragma once

// The outline of one slice of the wheel: a sector of a ring with four rounded corners and a gap
// of constant width to its neighbours (each straight edge moved parallel to itself). The corner
// radius shrinks step by step until the rounded outline fits; a sector that cannot hold even
// sharp corners has an empty outline.
//
// Angles are in the drawing space: x to the right, y downwards, 0 along +x, increasing angles
// turning clockwise on screen.

#include "core/Geometry.h"

#include <optional>
#include <vector>

namespace vantory {

struct PathElement {
    enum class Kind { moveTo, lineTo, arc, close };
    Kind kind = Kind::moveTo;
    Point point{};         // moveTo, lineTo: the point; arc: where it ends
    Point center{};        // arc
    double radius = 0;     // arc
    double startAngle = 0; // arc, radians
    double sweep = 0;      // arc, radians; positive runs toward increasing angles
    friend bool operator==(const PathElement&, const PathElement&) = default;
};

struct WheelWedgeShape {
    double startAngle = 0;
    double endAngle = 0;
    double innerRadius = 0;
    double outerRadius = 0;
    double cornerRadius = 0;
    double gapDegrees = 0;

    // The outline around the centre of `rect` (only the centre is used; radii are absolute).
    std::vector<PathElement> path(const Rect& rect) const;

    // How far each straight edge moves in for the gap.
    double edgeOffset() const;
    // The corner radii tried in turn, the last one being the one that fits; nullopt as the
    // fitted radius when not even sharp corners fit.
    std::vector<double> fitTries() const;
    std::optional<double> fittedCornerRadius() const;
};

// The angle in (-pi, pi].
double wrapAngle(double radians);

} // namespace vantory
