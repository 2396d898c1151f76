#include "core/AnimationCurves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantory {

double SpringCurve::value(double t) const {
    if (t <= 0) return 0;
    if (response <= 0) return 1;
    const double w0 = 2 * std::numbers::pi / response;
    const double z = std::max(dampingFraction, 0.0);
    // x(t) = 1 - displacement, starting at 0 with no velocity.
    if (z < 1) {
        const double wd = w0 * std::sqrt(1 - z * z);
        return 1 - std::exp(-z * w0 * t) * (std::cos(wd * t) + z * w0 / wd * std::sin(wd * t));
    }
    if (z == 1) return 1 - std::exp(-w0 * t) * (1 + w0 * t);
    const double s = w0 * std::sqrt(z * z - 1);
    const double r1 = -z * w0 + s, r2 = -z * w0 - s;
    return 1 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
}

double SpringCurve::settlingTime(double tolerance) const {
    // Every spring here has settled long before ten responses; walk back from there to the last
    // moment the curve was outside the band.
    if (response <= 0) return 0;
    const double step = response / 4000;
    for (double t = 10 * response; t > 0; t -= step)
        if (std::abs(value(t) - 1) >= tolerance) return t + step;
    return 0;
}

namespace {
double bezier(double a, double b, double t) {
    // B(t) for control values 0, a, b, 1.
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}
double bezierSlope(double a, double b, double t) {
    const double u = 1 - t;
    return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1 - b);
}
} // namespace

double BezierCurve::value(double seconds) const {
    if (duration <= 0 || seconds >= duration) return 1;
    if (seconds <= 0) return 0;
    const double x = seconds / duration;
    // Solve x(t) = x: Newton steps, bisection where the slope is flat.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        double err = bezier(x1, x2, t) - x;
        double slope = bezierSlope(x1, x2, t);
        if (std::abs(err) < 1e-12) return bezier(y1, y2, t);
        if (std::abs(slope) < 1e-9) break;
        t = std::clamp(t - err / slope, 0.0, 1.0);
    }
    double lo = 0, hi = 1;
    t = x;
    for (int i = 0; i < 60; ++i) {
        if (bezier(x1, x2, t) < x)
            lo = t;
        else
            hi = t;
        t = (lo + hi) / 2;
    }
    return bezier(y1, y2, t);
}

} // namespace vantory
