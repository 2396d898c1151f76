/*
 * Computes the outline of one ring wedge with rounded corners and straight sides set in from its
 * bounding angles. The inset is found first, then corner radii are tried from large to small until
 * the geometry holds, and path() places the accepted radius around the real centre. Both search
 * loops step through the same radii, so they have to be changed together.
 */
#include "core/WheelWedgeShape.h"

#include <cmath>
#include <numbers>

namespace vantory {

namespace {

constexpr double pi = std::numbers::pi;

Point add(Point a, Point b, double k = 1) {
    return {a.x + k * b.x, a.y + k * b.y};
}
double angleOf(Point from, Point to) {
    return std::atan2(to.y - from.y, to.x - from.x);
}
double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}
Point onCircle(Point c, double r, double angle) {
    return {c.x + r * std::cos(angle), c.y + r * std::sin(angle)};
}

// The four corners for one try of the corner radius r.
struct Corners {
    Point c1, t1, c2, t2, c3, t3, c4, t4;
    double phi1, psi1, psi2, phi2;
};

// Corners run 1 inner start, 2 outer start, 3 outer end, 4 inner end. Each c is the centre of a
// corner circle and each t the point where it touches the straight side; phi and psi are the
// angles where it touches the inner and outer circle.
std::optional<Corners> corners(const WheelWedgeShape& s, Point c, double h, double r) {
    const double a = s.startAngle, b = s.endAngle, ri = s.innerRadius, ro = s.outerRadius;
    const Point u1{std::cos(a), std::sin(a)}, s1{-std::sin(a), std::cos(a)};
    const Point u2{std::cos(b), std::sin(b)}, s2{-std::sin(b), std::cos(b)};
    if (ri + r <= h + r) return std::nullopt;
    Corners k{};
    // The corner centre lies ri + r from the wedge centre, touching the inner circle from outside,
    // and h + r from the radial line. Pythagoras gives the distance along that line; the check
    // above keeps the root's argument positive.
    double p = std::sqrt((ri + r) * (ri + r) - (h + r) * (h + r));
    k.c1 = add(add(c, u1, p), s1, h + r);
    k.t1 = add(add(c, u1, p), s1, h);
    // Wrapping the difference keeps the angle within half a turn of a, where atan2 alone could
    // jump by 2π. With a = 3.0 and an atan2 result of −3.1, the difference −6.1 wraps to about
    // 0.18, giving 3.18.
    k.phi1 = a + wrapAngle(angleOf(c, k.c1) - a);
    if (ro - r <= h + r) return std::nullopt;
    double q = std::sqrt((ro - r) * (ro - r) - (h + r) * (h + r));
    k.c2 = add(add(c, u1, q), s1, h + r);
    k.t2 = add(add(c, u1, q), s1, h);
    k.psi1 = a + wrapAngle(angleOf(c, k.c2) - a);
    // The offsets change sign because the wedge's inside lies towards smaller angles from its end
    // side.
    k.c3 = add(add(c, u2, q), s2, -(h + r));
    k.t3 = add(add(c, u2, q), s2, -h);
    k.psi2 = b + wrapAngle(angleOf(c, k.c3) - b);
    k.c4 = add(add(c, u2, p), s2, -(h + r));
    k.t4 = add(add(c, u2, p), s2, -h);
    k.phi2 = b + wrapAngle(angleOf(c, k.c4) - b);
    // Both arcs need a positive sweep, and the next check needs the straight side to run outwards;
    // otherwise neighbouring corners would overlap.
    if (k.psi2 <= k.psi1 || k.phi2 <= k.phi1) return std::nullopt;
    if (!(distance(c, k.t2) > distance(c, k.t1))) return std::nullopt;
    return k;
}

double startingRadius(const WheelWedgeShape& s) {
    // Two corners share the thickness of the band, and 2 is kept free for each: radii 50 and 90
    // with a wanted corner of 24 give 18.
    double r = std::min((s.outerRadius - s.innerRadius) * 0.5 - 2, s.cornerRadius);
    return r < 0 ? 0 : r;
}

double nextRadius(double r) {
    // The jump to 0 makes the search end: 2 goes to 1.44, 1.04, 0.75 and then 0.
    return r > 1 ? 0.72 * r : 0;
}

PathElement arc(Point center, double radius, double start, double sweep) {
    return {PathElement::Kind::arc,
            onCircle(center, radius, start + sweep),
            center,
            radius,
            start,
            sweep};
}

// A corner arc the short way from `from` to `to` around `center`.
PathElement cornerArc(Point center, double r, Point from, Point to) {
    double start = angleOf(center, from);
    return arc(center, r, start, wrapAngle(angleOf(center, to) - start));
}

} // namespace

double wrapAngle(double x) {
    double w = std::fmod(x, 2 * pi);
    // The result lies in (−π, π]: 3π/2 becomes −π/2, and −π becomes π.
    if (w > pi) w -= 2 * pi;
    if (w <= -pi) w += 2 * pi;
    return w;
}

double WheelWedgeShape::edgeOffset() const {
    // Half the gap angle in radians, turned into a length at the middle radius. Radii 50 and 150
    // with a gap of 2° give 100 · sin 1°, about 1.75 on each side.
    return gapDegrees > 0 ? (innerRadius + outerRadius) / 2 * std::sin(gapDegrees * pi / 360) : 0;
}

std::vector<double> WheelWedgeShape::fitTries() const {
    std::vector<double> tries;
    const double h = edgeOffset();
    for (double r = startingRadius(*this);; r = nextRadius(r)) {
        tries.push_back(r);
        // The last entry is the radius that fits, or 0, which is listed even when it does not fit
        // either.
        if (corners(*this, {0, 0}, h, r) || r == 0) break;
    }
    return tries;
}

std::optional<double> WheelWedgeShape::fittedCornerRadius() const {
    const double h = edgeOffset();
    for (double r = startingRadius(*this);; r = nextRadius(r)) {
        // The fit is tested before the zero check, so sharp corners get their try before the
        // answer is none. The wedge centre does not affect the fit, so the origin serves.
        if (corners(*this, {0, 0}, h, r)) return r;
        if (r == 0) return std::nullopt;
    }
}

std::vector<PathElement> WheelWedgeShape::path(const Rect& rect) const {
    using K = PathElement::Kind;
    // Only the centre of the rectangle matters; its size does not scale the wedge.
    const Point c = rect.center();
    const double h = edgeOffset();
    auto r = fittedCornerRadius();
    if (!r) return {};
    const Corners k = *corners(*this, c, h, *r);
    const double ro = outerRadius, ri = innerRadius;
    std::vector<PathElement> out;
    // The outline goes out along the start side, forward over the outer arc, in along the end side
    // and back over the inner arc.
    out.push_back({K::moveTo, k.t1});
    out.push_back({K::lineTo, k.t2});
    // At radius 0 the touching point already lies on the circle, so the corner arcs are left out.
    if (*r > 0) out.push_back(cornerArc(k.c2, *r, k.t2, onCircle(c, ro, k.psi1)));
    out.push_back(arc(c, ro, k.psi1, k.psi2 - k.psi1));
    if (*r > 0) out.push_back(cornerArc(k.c3, *r, onCircle(c, ro, k.psi2), k.t3));
    out.push_back({K::lineTo, k.t4});
    if (*r > 0) out.push_back(cornerArc(k.c4, *r, k.t4, onCircle(c, ri, k.phi2)));
    // The sweep is negative because phi2 is greater than phi1, which takes the inner arc back
    // towards the start side.
    out.push_back(arc(c, ri, k.phi2, k.phi1 - k.phi2));
    if (*r > 0) out.push_back(cornerArc(k.c1, *r, onCircle(c, ri, k.phi1), k.t1));
    out.push_back({K::close});
    return out;
}

} // namespace vantory
