/*
 * Computes the positions and sizes the small views draw, purely from the arguments and the
 * slider's own range. Both miniature layouts go through insetTile with their own area, gap and
 * smallest side. The slider places its thumb, dots and drags on one track that starts 8 from the
 * left, which keeps drawing and dragging in step.
 */
#include "core/KitLayout.h"

#include "core/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantory {

Rect insetTile(const NormalizedRect& rect, const Rect& area, double gap, double minSide) {
    const NormalizedRect r = rect.clamped();
    const double half = gap / 2;
    // An edge within 0.005 of the unit square's border counts as touching it, so small rounding
    // errors in stored fractions add no gap there. With a gap of 4, two half-width tiles in an
    // area 100 wide are 48 wide each.
    const double left = r.x > 0.005 ? half : 0;
    const double top = r.y > 0.005 ? half : 0;
    const double right = r.x + r.width < 0.995 ? half : 0;
    const double bottom = r.y + r.height < 0.995 ? half : 0;
    return {area.x + area.width * r.x + left, area.y + area.height * r.y + top,
            std::max(area.width * r.width - left - right, minSide),
            std::max(area.height * r.height - top - bottom, minSide)};
}

MiniPreviewMetrics miniPreviewMetrics(double width) {
    if (width < 96) return {7, 3, 2.5, 4};
    return {10, 4, 3.5, 6};
}

Rect miniPreviewTile(const NormalizedRect& rect, Size size) {
    const auto m = miniPreviewMetrics(size.width);
    Rect area = Rect(0, 0, size.width, size.height).insetBy(m.contentInset, m.contentInset);
    return insetTile(rect, area, m.tileGap, 8);
}

// A side of 20 gives 15.2 without percentages; with them 8.4 is raised to the floor of 12.
double miniPreviewIconSide(double m, bool showPercentages) {
    double s =
        showPercentages ? std::max(0.42 * m, 12.0) : std::max(std::min(0.76 * m, m - 2), 8.5);
    return std::min(s, 26.0);
}

LayoutGlyphMetrics layoutGlyphMetrics(double width) {
    return width >= 30 ? LayoutGlyphMetrics{1.5, 2} : LayoutGlyphMetrics{1.2, 1.5};
}

Rect layoutGlyphTile(const NormalizedRect& rect, Size size) {
    return insetTile(rect, {0, 0, size.width, size.height}, layoutGlyphMetrics(size.width).gap, 1);
}

KeycapMetrics keycapLabelMetrics(double fontSize) {
    return {0.62 * fontSize, 1.9 * fontSize, 0};
}

KeycapMetrics studioKeycapMetrics(double fontSize) {
    return {0.55 * fontSize, 2.1 * fontSize, 2.1 * fontSize};
}

std::vector<std::string> shortcutKeycaps(std::string_view glyph) {
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (start <= glyph.size()) {
        auto end = glyph.find(' ', start);
        if (end == std::string_view::npos) end = glyph.size();
        // Skips the empty pieces that leading, trailing or doubled spaces produce.
        if (end > start) keys.emplace_back(glyph.substr(start, end - start));
        start = end + 1;
    }
    bool short_ = std::all_of(keys.begin(), keys.end(),
                              [](const std::string& k) { return text::graphemeCount(k) <= 2; });
    // One long key keeps the text whole: "Ctrl K" stays a single cap, while "A B" becomes two.
    if (keys.size() >= 2 && short_) return keys;
    return {std::string(glyph)};
}

int StepSliderModel::stepCount() const {
    return static_cast<int>(std::round((upper - lower) / step));
}

double StepSliderModel::trackWidth(double width) const {
    return std::max(width - 16, 1.0);
}

// Divides by the range, so upper must be greater than lower.
double StepSliderModel::fraction(double value) const {
    return (std::min(upper, std::max(value, lower)) - lower) / (upper - lower);
}

double StepSliderModel::thumbCenter(double value, double width) const {
    return trackWidth(width) * fraction(value) + 8;
}

bool StepSliderModel::dotHidden(int i, double value) const {
    int n = stepCount();
    return n > 0 && static_cast<double>(i) / n <= fraction(value);
}

double StepSliderModel::dotCenterX(int i, double width) const {
    int n = std::max(stepCount(), 1);
    return 8 + trackWidth(width) * i / n;
}

// Undoes thumbCenter, then snaps and clamps. Clamping last keeps an end reachable that is no
// multiple of step: with range 5 to 50 and step 10, a raw 2 snaps to 0 and yields 5.
double StepSliderModel::dragValue(double x, double width) const {
    double raw = lower + (upper - lower) * ((x - 8) / trackWidth(width));
    double stepped = std::round(raw / step) * step;
    return std::min(upper, std::max(lower, stepped));
}

bool StepSliderModel::dragChanged(double x, double width, double& value) const {
    double next = dragValue(x, width);
    // NaN equals nothing, so a NaN on either side is written and reported as a change.
    if (next == value && !std::isnan(next) && !std::isnan(value)) return false;
    value = next;
    return true;
}

double StepSliderModel::increment(double value) const {
    return std::min(value + step, upper);
}
double StepSliderModel::decrement(double value) const {
    return std::max(value - step, lower);
}

std::string StepSliderModel::accessibilityValue(double value) {
    if (!std::isfinite(value)) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", std::trunc(value));
    // A value such as -0.4 truncates to negative zero, which prints as "-0".
    return std::string(buf) == "-0" ? "0" : buf;
}

double segmentWidth(double width, int count) {
    // Three segments in a width of 99 get (99 - 5 - 4) / 3 = 30 each.
    if (count <= 0) return 0;
    return (width - 5 - 2.0 * (count - 1)) / count;
}

} // namespace vantory
