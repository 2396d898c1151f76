#include "ui/FocusSpotlightView.h"

#include "core/TacticalOverlayRules.h"
#include "ui/GlassStyle.h"

#include <QPaintEvent>
#include <QPainter>

namespace vantory {

namespace {

QRectF qrect(const Rect& r) {
    return {r.x, r.y, r.width, r.height};
}

// Where a hole and its rim draw, with a pixel to spare for antialiasing.
QRect holeBounds(const Rect& r) {
    return qrect(r).adjusted(-2, -2, 2, 2).toAlignedRect();
}

// Where a hole is clear whatever its corners and rim: inside them by a pixel.
QRect holeInside(const Rect& r) {
    const double inset = focusdim::cornerRadius + 2;
    return qrect(r).adjusted(inset, inset, -inset, -inset).toAlignedRect();
}

} // namespace

FocusSpotlightView::FocusSpotlightView(FocusSpotlightContent content, QWidget* parent)
    : QWidget(parent), content_(std::move(content)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void FocusSpotlightView::setContent(FocusSpotlightContent content) {
    const QRegion changed = changedRegion(content_, content, rect());
    content_ = std::move(content);
    update(changed);
}

QRegion FocusSpotlightView::changedRegion(const FocusSpotlightContent& from,
                                          const FocusSpotlightContent& to, const QRect& bounds) {
    if (from.dimOpacity != to.dimOpacity || from.cutoutRects.empty() != to.cutoutRects.empty())
        return bounds;
    // Only where a hole's edge, corner or rim was or now is: the inside common to an old and a
    // new hole stays clear, so a hole dragged a few points repaints a thin frame.
    QRegion touched, oldInside, newInside;
    for (const auto& r : from.cutoutRects) {
        touched += holeBounds(r);
        oldInside += holeInside(r);
    }
    for (const auto& r : to.cutoutRects) {
        touched += holeBounds(r);
        newInside += holeInside(r);
    }
    return touched.subtracted(oldInside.intersected(newInside)).intersected(bounds);
}

void FocusSpotlightView::render(QPainter& painter, QSizeF size,
                                const FocusSpotlightContent& content) {
    if (content.cutoutRects.empty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The dim and its holes are one layer: the holes erase the dim and nothing below it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRectF(QPointF(), size), QColor::fromRgbF(0, 0, 0, float(content.dimOpacity)));
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const auto& r : content.cutoutRects)
        painter.drawPath(continuousRoundedRect(qrect(r), focusdim::cornerRadius));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(Qt::NoBrush);
    for (const auto& r : content.cutoutRects) {
        const QRectF hole = qrect(r);
        QLinearGradient rim(QPointF(hole.center().x(), hole.top()),
                            QPointF(hole.center().x(), hole.bottom()));
        rim.setColorAt(0, qcolor(white(focusdim::rimTopOpacity)));
        rim.setColorAt(1, qcolor(white(focusdim::rimBottomOpacity)));
        // Centred on the outline: half inside the hole, half over the dim.
        painter.setPen(QPen(QBrush(rim), focusdim::rimWidth));
        painter.drawPath(continuousRoundedRect(hole, focusdim::cornerRadius));
    }
    painter.restore();
}

void FocusSpotlightView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRegion(event->region());
    render(painter, size(), content_);
}

} // namespace vantory
