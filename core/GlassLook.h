#pragma once

// What the glass surfaces of the kit are made of, as values: the colours and widths of each
// layer for a given state. The Qt painters only draw what these say.

#include "core/Color.h"

#include <optional>
#include <vector>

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

namespace vantory {

enum class StudioButtonKind { primary, secondary, quiet };

struct Shadow {
    Rgba color;
    double radius = 0;
    double offsetX = 0;
    double offsetY = 0;
    friend constexpr bool operator==(const Shadow&, const Shadow&) = default;
};

// The settings window's button in one state: label, layers back to front and the shadow.
struct StudioButtonLook {
    Rgba labelColor;
    bool semibold = false;  // else medium
    std::vector<Rgba> fill; // evenly spaced vertical stops; empty: no fill
    Rgba wash;              // over the fill
    std::optional<VerticalGradient> border;
    std::optional<Shadow> shadow;
    double opacity = 1; // of the whole button
};
StudioButtonLook studioButtonLook(StudioButtonKind kind, bool hovered, bool pressed);

} // namespace vantory
