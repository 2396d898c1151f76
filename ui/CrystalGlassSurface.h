#pragma once

// The dark glass card behind the toast, the preview panes, the wheel's cue pill, the pins and
// the tray panel: a tinted glass base, a veil and an edge, all in one shape.
//
// The base stands in for the platform's glass: what lies behind the card, blurred, when the
// caller has it as an image (offscreen renders, our own content), else a translucent dark fill
// that the compositor blends with the desktop.

#include "ui/GlassStyle.h"

#include <QImage>

class QPainter;

namespace vantory {

struct CrystalGlassSurface {
    GlassShape shape;
    bool isSelected = false;
    double darkDepth = 0.68;

    // `backdrop`: what lies behind, drawn in the painter's coordinates from `backdropOrigin`.
    void paint(QPainter& painter, const QImage* backdrop = nullptr,
               QPointF backdropOrigin = {}) const;
};

// The blur radius of the glass base, in points.
inline constexpr double glassBlurRadius = 30;
// The fill that stands in for the material where nothing behind the card is known.
inline constexpr Rgba glassMaterialFill = grey(0.11, 0.34);

} // namespace vantory
