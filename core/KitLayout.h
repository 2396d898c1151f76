#pragma once

// The measurements of the kit's small views, as plain functions: tile rectangles of the layout
// miniatures, keycap sizes, shortcut splitting, the step slider's arithmetic and the segmented
// control's widths. The Qt views draw what these compute.

#include "core/Geometry.h"
#include "core/WorkspaceModel.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantory {

// A slot rectangle clamped into the unit square and placed in `area`, with half of `gap` taken
// off every edge that is not on the area's border, and at least `minSide` on each side.
Rect insetTile(const NormalizedRect& rect, const Rect& area, double gap, double minSide);

// The mini layout preview: compact below 96 points wide, regular from there.
struct MiniPreviewMetrics {
    double cardCornerRadius;
    double contentInset;
    double tileGap;
    double tileCornerRadius;
};
MiniPreviewMetrics miniPreviewMetrics(double width);
Rect miniPreviewTile(const NormalizedRect& rect, Size size);
// The icon side of a tile with shorter side `m`.
double miniPreviewIconSide(double m, bool showPercentages);
// Whether the tile shows its share of the screen under the icon.
inline bool miniPreviewShowsPercentage(const Rect& tile, bool showPercentages) {
    return showPercentages && tile.h() >= 19;
}

// The settings window's layout glyph.
struct LayoutGlyphMetrics {
    double gap;
    double cornerRadius;
};
LayoutGlyphMetrics layoutGlyphMetrics(double width);
Rect layoutGlyphTile(const NormalizedRect& rect, Size size);

// Keycaps: the wheel's label cap and the settings window's raised cap.
struct KeycapMetrics {
    double padding; // on each side of the text
    double height;
    double minWidth;
    double width(double textWidth) const { return std::max(textWidth + 2 * padding, minWidth); }
};
KeycapMetrics keycapLabelMetrics(double fontSize);
KeycapMetrics studioKeycapMetrics(double fontSize);

// The caps of a shortcut: one per key when there are two or more keys of at most two
// characters each, else one cap with the whole text.
std::vector<std::string> shortcutKeycaps(std::string_view glyph);

// The step slider.
struct StepSliderModel {
    double lower = 0;
    double upper = 1;
    double step = 1;

    int stepCount() const;
    double trackWidth(double width) const;
    double fraction(double value) const;
    double thumbCenter(double value, double width) const;
    // The dot of step i is hidden once the thumb has reached it.
    bool dotHidden(int i, double value) const;
    double dotCenterX(int i, double width) const;
    // The value a drag at `x` asks for: multiples of `step` from zero, clamped to the range.
    double dragValue(double x, double width) const;
    // Writes only a changed value; returns whether it wrote.
    bool dragChanged(double x, double width, double& value) const;
    double increment(double value) const;
    double decrement(double value) const;
    // The value as assistive technologies read it: truncated to a whole number.
    static std::string accessibilityValue(double value);
};

// The width of each of `count` segments sharing `width` (2.5 of padding on each side, 2
// between segments).
double segmentWidth(double width, int count);

} // namespace vantory
