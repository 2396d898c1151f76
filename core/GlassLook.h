#pragma once

// What the glass surfaces of the kit are made of, as values: the colours and widths of each
// layer for a given state. The Qt painters only draw what these say.

#include "core/Color.h"

namespace vantory {

struct VerticalGradient {
    Rgba top;
    Rgba bottom;
    friend constexpr bool operator==(const VerticalGradient&, const VerticalGradient&) = default;
};

// The dark glass card: a tinted glass base, a veil and an edge drawn inside the shape.
struct CrystalGlassLook {
    Rgba glassTint;
    VerticalGradient veil;
    VerticalGradient edge;
    double edgeWidth = 0;
    friend constexpr bool operator==(const CrystalGlassLook&, const CrystalGlassLook&) = default;
};

// Selected: lighter and brighter, whatever `darkDepth` says.
CrystalGlassLook crystalGlassLook(bool isSelected, double darkDepth);

} // namespace vantory
