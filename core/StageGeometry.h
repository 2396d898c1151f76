#pragma once

// Where the Studio's miniature desktop puts things for an offered size (points, origin at the
// top left, y downwards): the stage, its work area, each slot's tile and the main split's handle.

#include "core/Geometry.h"
#include "core/WorkspaceModel.h"

#include <optional>
#include <string>
#include <vector>

namespace vantory::StageGeometry {

inline constexpr double menuBarHeight = 18;
inline constexpr double minimumTileSide = 30;
// Tiles lower than this lay their content out tighter.
inline constexpr double compactBelowHeight = 124;
inline constexpr double handleWidth = 4;
inline constexpr double handleHeight = 30;
// The handle's hit area includes this much transparent room on either side.
inline constexpr double handleHitPadding = 10;

// The tile gap is the group's gap x 0.9, at least 7 and at most the work area's shorter side.
struct Layout {
    Rect stage;
    Rect workArea;
    double tileGap = 0;
};
Layout layout(double width, double height, double groupGap);

// The main split, when the first slot ends strictly between 0.2 and 0.85 and some slot starts
// within 0.04 of that edge.
std::optional<double> mainSplit(const std::vector<LayoutSlot>& slots);

// The slot's tile: clamped into the unit square, inset by half a gap on inner edges, at least 30
// points each way (which may reach past the work area).
Rect tileFrame(const NormalizedRect& rect, const Rect& workArea, double tileGap);
inline bool isCompact(const Rect& tile) {
    return tile.height < compactBelowHeight;
}

// The handle's centre for the split.
Point handleCenter(const Rect& workArea, double split);
// The hit area of the handle (the capsule with its padding).
Rect handleHitArea(const Rect& workArea, double split);
// What a drag at `x` reports: a fraction of the work area's width, not clamped.
double splitPosition(double x, const Rect& workArea);

// The short line under a tile's name, and how it is marked.
enum class DetailStyle { terminal, browserProfile, browser };
struct TileDetail {
    std::string text;
    DetailStyle style = DetailStyle::browser;
};
std::optional<TileDetail> tileDetail(const LayoutSlot& slot);

} // namespace vantory::StageGeometry
