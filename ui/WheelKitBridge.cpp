/*
 * Translates the wheel's poses, texts, workspace groups and spring parameters into calls on the
 * kit's shapes, metrics and curves. The functions keep no state and do not call one another. The
 * two paint functions draw with the caller's painter and leave their last font and pen set on it,
 * so a caller that needs its own must save and restore them.
 */
#include "ui/WheelKitBridge.h"

#include "core/AnimationCurves.h"
#include "core/Color.h"
#include "core/KitLayout.h"
#include "core/LayoutResolver.h"
#include "core/SlotDescriptions.h"
#include "ui/GlassStyle.h"
#include "ui/KitPaths.h"
#include "ui/KitUnits.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vantory::bridge {

QPainterPath wedgePath(const WheelFace::SectorPose& pose, const WheelFace::SectorStyle& style,
                       QPointF centre) {
    // Angles, radii and gap pass through unscaled; the centre enters only through the 500 by 500
    // square built around it. A centre of (280, 305) gives a square from (30, 55) to (530, 555).
    const WheelWedgeShape shape{pose.angles.start, pose.angles.end,   style.innerRadius,
                                style.outerRadius, pose.cornerRadius, pose.gapDegrees};
    return vantory::wedgePath(shape, QRectF(centre.x() - 250, centre.y() - 250, 500, 500));
}

void paintKeycap(QPainter& p, const std::string& text, double fontSize, QPointF centre) {
    const QFont f = kitFont(fontSize, QFont::DemiBold, p.device());
    const QString t = QString::fromStdString(text);
    const KeycapMetrics metrics = keycapLabelMetrics(fontSize);
    // The text is measured with the font and device it is drawn with, so the cap fits it. The
    // height comes from the font size alone, which keeps caps of one size equally tall whatever
    // they say.
    const double w = metrics.width(QFontMetricsF(f, p.device()).horizontalAdvance(t));
    const double h = metrics.height;
    const QRectF box(centre.x() - w / 2, centre.y() - h / 2, w, h);
    const auto shape = GlassShape::roundedRect(box, 5);
    p.fillPath(shape.path(), qcolor(white(0.1)));
    strokeInside(p, shape, 0.75, verticalGradient(box, white(0.26), white(0.08)));
    p.setFont(f);
    p.setPen(qcolor(GlassTokens::textPrimary));
    p.drawText(box, Qt::AlignCenter, t);
}

void paintMiniPreview(QPainter& p, const WorkspaceGroup& group, const QRectF& rect,
                      const AppIconSource&) {
    const MiniPreviewMetrics metrics = miniPreviewMetrics(rect.width());
    const auto card = GlassShape::roundedRect(rect, metrics.cardCornerRadius);
    p.fillPath(card.path(), qcolor(black(0.36)));
    strokeInside(p, card, 0.75, qcolor(white(0.28)));
    for (std::size_t i = 0; i < group.slots.size(); ++i) {
        // Only the card's size is passed in, so the tile comes back relative to the card and the
        // card's corner is added below.
        const Rect r = miniPreviewTile(group.slots[i].rect, {rect.width(), rect.height()});
        const QRectF tile(rect.left() + r.x, rect.top() + r.y, r.width, r.height);
        // The colour follows the slot's position in the group, so reordering slots recolours them.
        const Rgba c = GlassTokens::slotColor(i);
        const auto shape = GlassShape::roundedRect(tile, metrics.tileCornerRadius);
        p.fillPath(shape.path(), verticalGradient(tile, c.withOpacity(0.3), c.withOpacity(0.13)));
        strokeInside(p, shape, 0.75, qcolor(c.withOpacity(0.68)));
        // Decided from the tile as laid out on this card, so the same slot can show its percentage
        // on a large card and omit it on a small one.
        if (miniPreviewShowsPercentage(r, true)) {
            p.setFont(kitFont(8.5, QFont::DemiBold, p.device()));
            p.setPen(qcolor(white(0.88)));
            p.drawText(tile, Qt::AlignCenter,
                       QString::fromStdString(areaPercentText(group.slots[i])));
        }
    }
}

QImage appIcon(const std::string& bundleID) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, and the rounded square does not reach the corners.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The remainder lies in 0 to 359, the hues fromHsv accepts. One ID keeps its hue while the
    // program runs; std::hash promises nothing between runs.
    const auto hue = int(std::hash<std::string>{}(bundleID) % 360);
    p.setBrush(QColor::fromHsv(hue, 140, 200));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 13, 13);
    // "com.example.notes" gives "notes" and the letter N. An ID without a dot is used whole, and
    // one ending in a dot leaves an empty name and no letter.
    const auto dot = bundleID.rfind('.');
    const std::string name = dot == std::string::npos ? bundleID : bundleID.substr(dot + 1);
    p.setPen(Qt::white);
    p.setFont(kitFont(28, QFont::DemiBold, &image));
    p.drawText(QRectF(0, 0, 64, 64), Qt::AlignCenter,
               QString::fromStdString(name.substr(0, 1)).toUpper());
    return image;
}

double springProgress(double response, double damping, double t) {
    return SpringCurve{response, damping}.value(t);
}

bool springSettled(double response, double damping, double t) {
    // The settling time is worked out again on every call, whereas WheelOverlayView::Spring stores
    // it once per spring.
    return t >= SpringCurve{response, damping}.settlingTime();
}

} // namespace vantory::bridge
