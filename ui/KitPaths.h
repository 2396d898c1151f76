#pragma once

// Outlines computed in core, as Qt paths.

#include "core/WheelWedgeShape.h"

#include <QPainterPath>

#include <vector>

namespace vantory {

// Arcs turn toward increasing angles (clockwise on screen) for a positive sweep.
QPainterPath toPainterPath(const std::vector<PathElement>& elements);

// The wedge's outline in the rectangle (empty when it does not fit).
inline QPainterPath wedgePath(const WheelWedgeShape& shape, const QRectF& rect) {
    return toPainterPath(shape.path({rect.x(), rect.y(), rect.width(), rect.height()}));
}

} // namespace vantory
