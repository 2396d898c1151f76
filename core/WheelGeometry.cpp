/*
 * Answers layout and pointer questions for a radial wheel. Drawing runs from a slice number to its
 * angles and on to a point; selection runs the other way, from a pointer offset to a slice number.
 * Both place slice centres at whole multiples of the span from straight up, so a change to one has
 * to be made in the other. Nothing here alters the object, so calls can come in any order.
 */
#include "core/WheelGeometry.h"

#include <cmath>

namespace vantory {

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
constexpr double halfPi = 1.5707963267948966;
constexpr double degreesPerHalfTurn = 180;

// Reduces an index into 0…n−1 with a floored modulo; n is at least 1.
std::int64_t wrapped(std::int64_t index, std::int64_t n) {
    // The C++ remainder keeps the sign of the index: with n = 6, −1 gives −1, then 5. The second
    // modulo brings indices that were already positive back down, as 2 becomes 8 and then 2.
    return ((index % n) + n) % n;
}

// fmod that lands in 0…2π.
double positiveAngle(double angle) {
    double a = std::fmod(angle, twoPi);
    return a < 0 ? a + twoPi : a;
}

} // namespace

double WheelGeometry::sliceSpan() const {
    return twoPi / static_cast<double>(effectiveSliceCount());
}

WheelGeometry::SliceAngles WheelGeometry::angles(std::int64_t slice) const {
    const std::int64_t n = effectiveSliceCount();
    const double span = sliceSpan();
    const double mid = static_cast<double>(wrapped(slice, n)) * span - halfPi;
    return {mid - span * 0.5, span * 0.5 + mid, mid};
}

Point WheelGeometry::point(std::int64_t slice, double radiusFraction) const {
    const double mid = angles(slice).mid;
    const double r = (outerRadius - innerDeadZoneRadius) * radiusFraction + innerDeadZoneRadius;
    return {r * std::cos(mid), r * std::sin(mid)};
}

std::optional<std::int64_t> WheelGeometry::sliceIndex(Point offset,
                                                      std::optional<std::int64_t> previous) const {
    if (sliceCount < 1) return std::nullopt;
    const double d = std::hypot(offset.x, offset.y);
    // Written as a negated comparison so that a NaN distance is refused too; an offset exactly on
    // the radius selects.
    if (!(d >= innerDeadZoneRadius)) return std::nullopt;

    // 0 straight up, growing clockwise. An infinite offset paired with a NaN passes the distance
    // test (hypot gives infinity) but has no direction.
    const double a = positiveAngle(std::atan2(offset.y, offset.x) + halfPi);
    // This has to come before the conversion to an integer below, which is undefined for NaN.
    if (std::isnan(a)) return std::nullopt;

    const std::int64_t n = sliceCount;
    const double span = twoPi / static_cast<double>(n);
    const double half = 0.5 * span;
    // Slice k owns [k·span − half, k·span + half); a quotient that rounds up to n is slice 0.
    const double g = positiveAngle(half + a);
    const auto i = static_cast<std::int64_t>(std::floor(g / span)) % n;

    if (previous && *previous >= 0 && *previous < n && *previous != i) {
        const std::int64_t p = *previous;
        // The signed turn from the centre of the previous slice, folded into −π…π so that crossing
        // the top counts as a small step. With 4 slices and 5° of hysteresis, slice 0 is kept up
        // to 50° from its centre: a pointer at 48° falls in slice 1 but still returns 0, and so
        // does one at 312°, which folds to −48°.
        double h = std::fmod(a - span * static_cast<double>(p), twoPi);
        if (h > pi) h -= twoPi;
        if (h < -pi) h += twoPi;
        if (half + boundaryHysteresisDegrees * pi / degreesPerHalfTurn >= std::fabs(h)) return p;
    }
    return i;
}

std::optional<double> WheelGeometry::aimAngle(Point offset) const {
    constexpr double aimThreshold = 8;
    if (std::hypot(offset.x, offset.y) >= aimThreshold) return std::atan2(offset.y, offset.x);
    return std::nullopt;
}

Point WheelGeometry::clampedCenter(Point desired, double diameter, const Rect& bounds,
                                   double margin) {
    const double inset = diameter * 0.5 + margin;
    auto clampAxis = [inset](double v, double lo, double hi, double mid) {
        const double low = lo + inset;
        const double high = hi - inset;
        // Bounds 1000 wide from 0 with an inset of 160 allow 160…840; bounds 300 wide would give
        // 160…140, so the middle, 150, is used.
        if (!(low <= high)) return mid;
        if (v <= low) v = low;
        if (v > high) v = high;
        return v;
    };
    return {clampAxis(desired.x, bounds.minX(), bounds.maxX(), bounds.midX()),
            clampAxis(desired.y, bounds.minY(), bounds.maxY(), bounds.midY())};
}

} // namespace vantory
