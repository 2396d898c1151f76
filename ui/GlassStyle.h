#pragma once

// The glass look in Qt terms: colours of core/Color.h as QColor, the token fonts, and the
// painting helpers every view of the kit shares (rounded shapes, borders drawn inside a shape,
// vertical gradients, soft shadows).

#include "core/Color.h"
#include "ui/KitUnits.h"

#include "port/Scheduler.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <vector>

class QPainter;

namespace vantory {

inline QColor qcolor(const Rgba& c) {
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}
// `colorFromHex` as a QColor.
inline QColor qcolorFromHex(std::string_view text) {
    return qcolor(colorFromHex(text));
}

namespace GlassFonts {
QFont titleFont(const QPaintDevice* device = nullptr);   // 18, semibold
QFont bodyFont(const QPaintDevice* device = nullptr);    // 13, regular
QFont captionFont(const QPaintDevice* device = nullptr); // 11, medium
} // namespace GlassFonts

// A rounded rectangle with the platform look's continuous corners (drawn as circular corners;
// the radius is limited to half the shorter side), and the capsule of a rectangle.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);
QPainterPath capsule(const QRectF& rect);
QPainterPath ellipse(const QRectF& rect);

// A shape that can be inset, as the glass surface and the borders need.
struct GlassShape {
    enum class Kind { roundedRect, capsule, ellipse };
    Kind kind = Kind::roundedRect;
    QRectF rect;
    double cornerRadius = 0;

    static GlassShape roundedRect(const QRectF& r, double radius) {
        return {Kind::roundedRect, r, radius};
    }
    static GlassShape capsuleIn(const QRectF& r) { return {Kind::capsule, r, 0}; }
    static GlassShape ellipseIn(const QRectF& r) { return {Kind::ellipse, r, 0}; }
    GlassShape inset(double amount) const;
    QPainterPath path() const;
};

// A gradient from `top` at the rectangle's top edge to `bottom` at its bottom edge.
QBrush verticalGradient(const QRectF& rect, const Rgba& top, const Rgba& bottom);

// Fills the rectangle as one fillRect would, in bands of fewer device rows than Qt hands to its
// own thread pool (96): that pool's hand-over waits for its threads, which a busy machine keeps
// from running and which are started anew after 30 s idle, and holds the main thread for longer
// than the fill. Under a rotating painter it is one fill.
void fillInBands(QPainter& painter, const QRectF& rect, const QBrush& brush);

// A border of `width` drawn wholly inside the shape (the shape inset by half the width, then
// stroked): butt caps, mitre joins with limit 10, antialiased.
void strokeInside(QPainter& painter, const GlassShape& shape, double width, const QBrush& brush);

// A soft shadow of the shape, as a blurred silhouette of `color` moved by `offset`; `radius` is
// the blur radius in points (a Gaussian of sigma radius / 2).
void drawShadow(QPainter& painter, const QPainterPath& shape, const Rgba& color, double radius,
                QPointF offset);

// Gives back the buffers this thread keeps for blurring the next shadow; for when no shadow is
// likely to be blurred for a while.
void releaseShadowScratch();

// While one lives, the shadows this thread blurs anew are kept only until
// releasePassingShadows(): for pictures that are kept themselves (the wheel's layers), whose
// shadows would otherwise be held twice. A shadow drawn outside such a scope too stays.
class PassingShadows {
public:
    PassingShadows();
    ~PassingShadows();
    PassingShadows(const PassingShadows&) = delete;
    PassingShadows& operator=(const PassingShadows&) = delete;

private:
    bool outer_;
};
void releasePassingShadows();

// Shadows asked for while painting in collect() are not drawn: those not blurred yet are kept,
// and blur() makes them off the main thread, ready for the real paint. A view rehearses its
// first paint with it, so blurring its large shadows holds up no frame. Main thread only.
class ShadowPrefetch {
public:
    ShadowPrefetch();
    ~ShadowPrefetch();
    ShadowPrefetch(const ShadowPrefetch&) = delete;
    ShadowPrefetch& operator=(const ShadowPrefetch&) = delete;

    void collect(const std::function<void()>& paint);
    // done runs on the main thread once every shadow collected is in the cache.
    void blur(Scheduler& scheduler, std::function<void()> done);

    struct Request;

private:
    std::vector<Request> requests_;
};

// The program's mark: a blue tile with the scope symbol, as the Studio's header and the tray show
// it. Coloured, so it reads on light and dark panels alike.
void paintAppMark(QPainter& painter, const QRectF& tile);

} // namespace vantory
