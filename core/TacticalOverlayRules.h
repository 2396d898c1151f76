#pragma once

// The numbers behind the two overlay actions: the Focus Dim's look and the Glass Pin card's size
// and opacity steps.

#include "core/Geometry.h"

#include <string_view>

namespace vantory {

namespace focusdim {
// The dim over everything but the holes.
inline constexpr double dimOpacity = 0.5;
// Each hole is a rounded rectangle with this corner radius and a light rim along its outline,
// brighter at the top than at the bottom.
inline constexpr double cornerRadius = 14;
inline constexpr double rimWidth = 1;
inline constexpr double rimTopOpacity = 0.32;
inline constexpr double rimBottomOpacity = 0.08;
} // namespace focusdim

namespace glasspin {
inline constexpr std::string_view title = "Glass Pin";
inline constexpr double initialOpacity = 0.96;
// The card never grows a capture: its longer side is at most this long.
inline constexpr double longestSide = 420;
inline constexpr Size minimumSize{180, 120};
// Stands in for an image that reports no width.
inline constexpr Size fallbackImageSize{320, 220};
inline constexpr double cornerRadius = 14;

// The card's size in points for an image of that size in points.
Size panelSize(Size image);
// The card's frame, centred on the pointer (both in the bottom-left space, in device pixels),
// wherever that puts it; scale is the screen's device pixels per point.
Rect panelFrame(Size image, Point pointer, double scale = 1);
// The opacity the Cycle opacity button moves to: 0.96 → 0.72 → 0.42 → 0.96.
double nextOpacity(double opacity);
} // namespace glasspin

} // namespace vantory
