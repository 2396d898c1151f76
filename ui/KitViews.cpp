/*
 * Paints the kit's small value views (keycaps, badges, layout previews and glyphs) and the
 * Studio's shared backgrounds straight onto a caller's QPainter, without widgets of their own. The
 * text-sized views measure themselves with size() for a given device, and their painting calls the
 * same method with the painter's device, so layout and drawing agree when both use the same
 * device. Painter settings changed along the way are restored before returning. A helper for
 * tooltips that depend on the pointer's position closes the set.
 */
#include "ui/KitViews.h"

#include "core/KitLayout.h"
#include "core/SlotDescriptions.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QToolTip>

#include <algorithm>

namespace vantory {

namespace {

double textWidth(const QFont& font, const QString& text, const QPaintDevice* device) {
    return QFontMetricsF(font, device).horizontalAdvance(text);
}

// Centres on both axes and keeps to one line, so a line break in the text does not make it taller.
void drawCentredText(QPainter& p, const QRectF& box, const QFont& font, const QColor& colour,
                     const QString& text) {
    p.save();
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    p.restore();
}

} // namespace

// The font must stay the same as in paint(), or the text would no longer fit the box measured
// here.
QSizeF KeycapLabel::size(const QPaintDevice* device) const {
    auto m = keycapLabelMetrics(fontSize);
    return {m.width(textWidth(kitFont(fontSize, QFont::DemiBold, device), text, device)), m.height};
}

void KeycapLabel::paint(QPainter& p, QPointF topLeft) const {
    QRectF box(topLeft, size(p.device()));
    auto shape = GlassShape::roundedRect(box, 5);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(shape.path(), qcolor(white(0.1)));
    strokeInside(p, shape, 0.75, verticalGradient(box, white(0.26), white(0.08)));
    drawCentredText(p, box, kitFont(fontSize, QFont::DemiBold, p.device()),
                    qcolor(GlassTokens::textPrimary), text);
    p.restore();
}

// The box is a fixed square whatever the number, so the badge does not widen for more digits.
void WheelIndexBadge::paint(QPainter& p, QPointF topLeft) const {
    QRectF box(topLeft, QSizeF(side, side));
    auto shape = GlassShape::roundedRect(box, 5);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(shape.path(),
               qcolor(emphasized ? GlassTokens::accentBlue.withOpacity(0.85) : white(0.08)));
    strokeInside(p, shape, 0.75, QBrush(qcolor(white(emphasized ? 0.3 : 0.14))));
    // The UI font's digits are tabular, so numbers keep their width.
    drawCentredText(p, box, kitFont(11, QFont::DemiBold, p.device()),
                    qcolor(emphasized ? white(1) : GlassTokens::textSecondary),
                    QString::number(number));
    p.restore();
}

void MiniLayoutPreview::paint(QPainter& p, QPointF topLeft, const AppIconSource& icons) const {
    const auto m = miniPreviewMetrics(size.width());
    QRectF card(topLeft, size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The icons are stretched into boxes of other sizes, which would look jagged without smooth
    // scaling.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    auto cardShape = GlassShape::roundedRect(card, m.cardCornerRadius);
    p.fillPath(cardShape.path(), qcolor(black(emphasized ? 0.36 : 0.44)));
    strokeInside(p, cardShape, 0.75, QBrush(qcolor(white(emphasized ? 0.28 : 0.14))));
    if (group) {
        for (std::size_t i = 0; i < group->slots.size(); ++i) {
            const auto& slot = group->slots[i];
            // The tile is computed relative to the preview's own corner, so topLeft has to be
            // added before drawing.
            Rect r = miniPreviewTile(slot.rect, {size.width(), size.height()});
            QRectF tile(topLeft + QPointF(r.x, r.y), QSizeF(r.width, r.height));
            // The colour follows the slot's position in the group, so reordering the slots
            // recolours the tiles.
            const Rgba c = GlassTokens::slotColor(i);
            auto shape = GlassShape::roundedRect(tile, m.tileCornerRadius);
            p.fillPath(shape.path(),
                       emphasized
                           ? verticalGradient(tile, c.withOpacity(0.3), c.withOpacity(0.13))
                           : verticalGradient(tile, c.withOpacity(0.2), c.withOpacity(0.08)));
            strokeInside(p, shape, 0.75, QBrush(qcolor(c.withOpacity(emphasized ? 0.68 : 0.42))));

            const double shorter = std::min(r.width, r.height);
            const double side = miniPreviewIconSide(shorter, showPercentages);
            const bool percent = miniPreviewShowsPercentage(r, showPercentages);
            const QFont percentFont = kitFont(8.5, QFont::DemiBold, p.device());
            const double textHeight = percent ? QFontMetricsF(percentFont, p.device()).height() : 0;
            // Icon, a gap of 1 and the text are centred as one block: a side of 20 and a text
            // height of 12 make 33, so the icon starts 16.5 above the tile's centre. Without a
            // percentage the icon alone is centred.
            const double stack = side + (percent ? 1 + textHeight : 0);
            QPointF iconAt(tile.center().x() - side / 2, tile.center().y() - stack / 2);
            QRectF iconBox(iconAt, QSizeF(side, side));
            QPainterPath iconShape;
            iconShape.addRect(iconBox);
            drawShadow(p, iconShape, black(0.35), 2, QPointF(0, 1));
            // Both the source and the image it returns may be null. The percentage keeps its place
            // either way, since the layout uses the computed side and not the image's size.
            if (icons) {
                QImage icon = icons(slot.bundleID);
                if (!icon.isNull()) p.drawImage(iconBox, icon);
            }
            if (percent)
                drawCentredText(p,
                                QRectF(tile.left(), iconBox.bottom() + 1, tile.width(), textHeight),
                                percentFont, qcolor(white(0.88)),
                                QString::fromStdString(areaPercentText(slot)));
        }
    }
    p.restore();
}

QSizeF StudioKeycap::size(const QPaintDevice* device) const {
    auto m = studioKeycapMetrics(fontSize);
    return {m.width(textWidth(kitFont(fontSize, QFont::Medium, device), text, device)), m.height};
}

void StudioKeycap::paint(QPainter& p, QPointF topLeft) const {
    QRectF box(topLeft, size(p.device()));
    auto shape = GlassShape::roundedRect(box, 6);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // This dark copy reaches 1.5 below the box that size() reports, so a caller that clips tightly
    // to that size cuts off the key's lower edge.
    p.fillPath(shape.path().translated(0, 1.5), qcolor(black(0.45)));
    p.fillPath(shape.path(), verticalGradient(box, grey(0.27), grey(0.19)));
    strokeInside(p, shape, 0.75, verticalGradient(box, white(0.24), white(0.04)));
    drawCentredText(p, box, kitFont(fontSize, QFont::Medium, p.device()),
                    qcolor(GlassTokens::textPrimary), text);
    p.restore();
}

// Splits the shortcut text into keys anew on each call; size() and paint() both go through here,
// so they see the same keys in the same order.
std::vector<StudioKeycap> StudioShortcutKeys::caps() const {
    std::vector<StudioKeycap> result;
    for (const auto& key : shortcutKeycaps(glyph.toStdString()))
        result.push_back({QString::fromStdString(key), fontSize});
    return result;
}

QSizeF StudioShortcutKeys::size(const QPaintDevice* device) const {
    double w = 0, h = 0;
    auto all = caps();
    for (const auto& cap : all) {
        auto s = cap.size(device);
        w += s.width();
        h = std::max(h, s.height());
    }
    // Gaps lie only between caps: three caps 20 wide give 60 + 2 * 5 = 70. The test for an empty
    // list matters because the count is unsigned, and 0 - 1 would wrap to a huge width.
    return {w + 5.0 * double(all.size() > 0 ? all.size() - 1 : 0), h};
}

void StudioShortcutKeys::paint(QPainter& p, QPointF topLeft) const {
    double x = topLeft.x();
    for (const auto& cap : caps()) {
        cap.paint(p, QPointF(x, topLeft.y()));
        // The step of 5 must match the gap used in size(), or the row would outgrow or underfill
        // its measured width.
        x += cap.size(p.device()).width() + 5;
    }
}

void StudioLayoutGlyph::paint(QPainter& p, QPointF topLeft) const {
    const auto m = layoutGlyphMetrics(size.width());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        Rect r = layoutGlyphTile(rects[i], {size.width(), size.height()});
        QRectF tile(topLeft + QPointF(r.x, r.y), QSizeF(r.width, r.height));
        // In colour, a tile takes the slot colour of its index, the same mapping as in the layout
        // preview; in monochrome only the emphasis changes the shade.
        Rgba colour = monochrome ? white(emphasized ? 0.85 : 0.38)
                                 : GlassTokens::slotColor(i).withOpacity(emphasized ? 0.8 : 0.5);
        p.fillPath(continuousRoundedRect(tile, m.cornerRadius), qcolor(colour));
    }
    p.restore();
}

void paintStudioCanvasBackground(QPainter& p, const QRectF& rect) {
    p.save();
    fillInBands(p, rect,
                verticalGradient(rect, StudioPalette::canvasTop, StudioPalette::canvasBottom));
    QPointF top(rect.center().x(), rect.top());
    // The glow is centred on the top edge, so only its lower half falls inside the rectangle. It
    // is at full strength within 10 of that point and gone at 520, whatever the canvas size.
    QRadialGradient glow(top, 520, top, 10);
    glow.setColorAt(0, qcolor(white(0.035)));
    glow.setColorAt(1, qcolor(white(0)));
    fillInBands(p, rect, glow);
    p.restore();
}

void paintStudioPanelBackground(QPainter& p, const QRectF& rect, double cornerRadius,
                                std::optional<Rgba> tint) {
    auto shape = GlassShape::roundedRect(rect, cornerRadius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow has to come first, because the translucent fills are laid over it. The black
    // layer then darkens what lies behind before the lighter gradient goes on top.
    drawShadow(p, shape.path(), black(0.28), 10, QPointF(0, 4));
    p.fillPath(shape.path(), qcolor(black(0.18)));
    if (tint) {
        p.fillPath(shape.path(),
                   verticalGradient(rect, tint->withOpacity(0.11), tint->withOpacity(0.045)));
        strokeInside(p, shape, 0.75,
                     verticalGradient(rect, tint->withOpacity(0.34), tint->withOpacity(0.1)));
    } else {
        p.fillPath(shape.path(), verticalGradient(rect, white(0.05), white(0.026)));
        strokeInside(p, shape, 0.75, verticalGradient(rect, white(0.13), white(0.045)));
    }
    p.restore();
}

// The line runs along the row's top edge, from the indent to the right end: a row 200 wide with a
// leading of 52 gets a line of 148. A leading wider than the row gives width 0 instead of a
// negative one.
void paintStudioRowDivider(QPainter& p, const QRectF& row, double leading) {
    p.fillRect(QRectF(row.left() + leading, row.top(), std::max(row.width() - leading, 0.0), 1),
               qcolor(white(0.055)));
}

// Returns true for a tooltip event even when there is no tip to show, so the caller can stop
// handling it; other events return false untouched. The position passed to tipAt is in the view's
// own coordinates, while the tip is placed by the global one.
bool showPointToolTip(QWidget* view, QEvent* event, const std::function<QString(QPointF)>& tipAt) {
    if (event->type() != QEvent::ToolTip) return false;
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = tipAt(help->pos());
    if (tip.isEmpty()) {
        // A tip from a neighbouring spot may still be up, so it is hidden when the pointer rests
        // where there is none.
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), tip, view);
    }
    return true;
}

} // namespace vantory
