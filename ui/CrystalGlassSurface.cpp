#include "ui/CrystalGlassSurface.h"

#include "core/GlassLook.h"

#include <QPainter>

#include <cmath>

namespace vantory {

namespace {

// A cheap wide blur: shrink by four, box-blur three times at the small size, and let the painter
// scale it back smoothly.
QImage blurredRegion(const QImage& source, const QRect& region, double radiusPx) {
    QImage part = source.copy(region).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int factor = 4;
    QImage small =
        part.scaled(std::max(1, part.width() / factor), std::max(1, part.height() / factor),
                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int r = std::max(1, int(std::lround(radiusPx / factor / 2)));
    int w = small.width(), h = small.height();
    std::vector<std::uint32_t> line;
    for (int pass = 0; pass < 3; ++pass) {
        for (int horizontal = 1; horizontal >= 0; --horizontal) {
            int len = horizontal ? w : h, lines = horizontal ? h : w;
            line.resize(std::size_t(len));
            for (int l = 0; l < lines; ++l) {
                auto px = [&](int i) -> QRgb& {
                    return horizontal ? reinterpret_cast<QRgb*>(small.scanLine(l))[i]
                                      : reinterpret_cast<QRgb*>(small.scanLine(i))[l];
                };
                for (int i = 0; i < len; ++i)
                    line[std::size_t(i)] = px(i);
                int sum[4] = {0, 0, 0, 0};
                auto add = [&](QRgb c, int sign) {
                    sum[0] += sign * qAlpha(c);
                    sum[1] += sign * qRed(c);
                    sum[2] += sign * qGreen(c);
                    sum[3] += sign * qBlue(c);
                };
                // Edges repeat the outermost pixel.
                auto at = [&](int i) { return line[std::size_t(std::clamp(i, 0, len - 1))]; };
                for (int i = -r; i <= r; ++i)
                    add(at(i), 1);
                int n = 2 * r + 1;
                for (int i = 0; i < len; ++i) {
                    px(i) = qRgba(sum[1] / n, sum[2] / n, sum[3] / n, sum[0] / n);
                    add(at(i + r + 1), 1);
                    add(at(i - r), -1);
                }
            }
        }
    }
    return small;
}

} // namespace

void CrystalGlassSurface::paint(QPainter& painter, const QImage* backdrop,
                                QPointF backdropOrigin) const {
    const auto look = crystalGlassLook(isSelected, darkDepth);
    const QPainterPath outline = shape.path();
    const QRectF bounds = shape.rect.normalized();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // 1. Base glass, 2. its tint and the veil. The flat layers and the veil's vertical gradient
    // go down as one gradient: layering a gradient over flat colours stays a gradient with the
    // layered stops (in premultiplied colour, where Qt interpolates), at a third of the cost.
    Rgba under = look.glassTint;
    if (backdrop && !backdrop->isNull()) {
        double ratio = backdrop->devicePixelRatio();
        QRectF inImage = bounds.translated(-backdropOrigin);
        QRect px = QRectF(inImage.topLeft() * ratio, inImage.size() * ratio)
                       .toAlignedRect()
                       .intersected(backdrop->rect());
        if (!px.isEmpty()) {
            QImage blurred = blurredRegion(*backdrop, px, glassBlurRadius * ratio);
            painter.save();
            painter.setClipPath(outline, Qt::IntersectClip);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            QRectF target(QPointF(px.topLeft()) / ratio + backdropOrigin,
                          QSizeF(px.size()) / ratio);
            painter.drawImage(target, blurred);
            painter.restore();
        }
    } else {
        under = over(look.glassTint, glassMaterialFill);
    }
    painter.fillPath(outline, verticalGradient(bounds, over(look.veil.top, under),
                                               over(look.veil.bottom, under)));

    // 3. Edge, inside the shape.
    strokeInside(painter, shape, look.edgeWidth,
                 verticalGradient(bounds, look.edge.top, look.edge.bottom));
    painter.restore();
}

} // namespace vantory
