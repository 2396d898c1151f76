#pragma once

// Dimensions of one radial wheel and every geometric question the wheel asks of them.
// Offsets and angles live in a frame whose y axis points down: −π/2 is straight up, angles grow
// clockwise, slice 0 is centred at the top and slices are numbered clockwise.

#include "core/Geometry.h"

#include <cstdint>
#include <optional>

namespace vantory {

struct WheelGeometry {
    std::int64_t sliceCount = 0;
    double innerDeadZoneRadius = 0;
    // Only the points along a slice use it; a pointer beyond the ring still selects a slice.
    double outerRadius = 0;
    double boundaryHysteresisDegrees = 0;

    struct SliceAngles {
        double start = 0;
        double end = 0;
        double mid = 0;
        friend bool operator==(const SliceAngles&, const SliceAngles&) = default;
    };

    // max(sliceCount, 1).
    std::int64_t effectiveSliceCount() const { return sliceCount < 1 ? 1 : sliceCount; }

    // The angle one slice spans. A count below 1 is taken as one slice over the whole circle, here
    // and in angles() and point(), so that drawing never divides by zero.
    double sliceSpan() const;

    // Any index is reduced into the ring: −1 names the last slice, sliceCount the first.
    SliceAngles angles(std::int64_t slice) const;

    // A point on the slice's centre line, relative to the wheel centre: fraction 0 is the edge of
    // the dead zone, 1 the outer edge; fractions outside 0…1 extrapolate.
    Point point(std::int64_t slice, double radiusFraction) const;

    // The slice a pointer offset selects, or none inside the dead zone (or with no slices at all).
    // A previously selected slice stays selected until the pointer passes its boundary by more
    // than the hysteresis angle; a previous index outside the ring is ignored.
    std::optional<std::int64_t> sliceIndex(Point offset,
                                           std::optional<std::int64_t> previous = {}) const;

    // The plain atan2 angle of the offset (0 points right, −π/2 up), or none within 8 points of
    // the centre, where the direction is too jittery to show.
    std::optional<double> aimAngle(Point offset) const;

    // Keeps a wheel of the given diameter, plus margin, inside bounds; an axis on which the
    // bounds are too narrow takes their middle. Both axes are clamped independently, in whatever
    // coordinate space the caller uses.
    static Point clampedCenter(Point desired, double diameter, const Rect& bounds, double margin);

    friend bool operator==(const WheelGeometry&, const WheelGeometry&) = default;
};

} // namespace vantory
