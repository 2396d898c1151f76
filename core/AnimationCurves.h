#pragma once

// The animation curves of the views, in closed form, so an animation's state is a pure function
// of the elapsed time (exact on a virtual clock). Each maps elapsed seconds to progress from 0
// (start) toward 1 (target).

namespace vantory {

// A spring from rest: natural angular frequency 2 pi / response, damping ratio
// `dampingFraction` (below 1 it overshoots a little before settling).
struct SpringCurve {
    double response = 0.55;
    double dampingFraction = 0.825;

    double value(double seconds) const;
    // When the curve stays within `tolerance` of the target from then on.
    double settlingTime(double tolerance = 1e-3) const;
};

// A cubic Bezier timing curve through (0, 0), (x1, y1), (x2, y2), (1, 1) over `duration`.
struct BezierCurve {
    double x1 = 0, y1 = 0, x2 = 0.58, y2 = 1;
    double duration = 0.16;

    double value(double seconds) const;
};

// The platform look's ease-out: a Bezier (0, 0, 0.58, 1).
inline BezierCurve easeOut(double duration) {
    return {0, 0, 0.58, 1, duration};
}

} // namespace vantory
