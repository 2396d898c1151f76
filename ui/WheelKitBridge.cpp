#include "ui/WheelKitBridge.h"

#include "core/Color.h"
#include "core/LayoutResolver.h"
#include "core/SlotDescriptions.h"
#include "ui/GlassStyle.h"
#include "ui/KitUnits.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace vantory::bridge {

namespace {
constexpr double kPi = std::numbers::pi;
} // namespace

QPainterPath wedgePath(const WheelFace::SectorPose& pose, const WheelFace::SectorStyle& style,
                       QPointF centre) {
    QPainterPath path;
    const double ri = style.innerRadius;
    const double ro = style.outerRadius;
    const double h = (ri + ro) / 2 * std::sin(pose.gapDegrees * kPi / 360);
    const double span = pose.angles.end - pose.angles.start;
    const double ai = std::asin(std::min(1.0, h / ri));
    const double ao = std::asin(std::min(1.0, h / ro));
    const double deg = 180 / kPi;
    const QRectF outer(centre.x() - ro, centre.y() - ro, 2 * ro, 2 * ro);
    const QRectF inner(centre.x() - ri, centre.y() - ri, 2 * ri, 2 * ri);
    if (span >= 2 * kPi - 1e-9) {
        path.addEllipse(outer);
        path.addEllipse(inner);
        path.setFillRule(Qt::OddEvenFill);
        return path;
    }
    path.arcMoveTo(outer, -(pose.angles.start + ao) * deg);
    path.arcTo(outer, -(pose.angles.start + ao) * deg, -(span - 2 * ao) * deg);
    path.arcTo(inner, -(pose.angles.end - ai) * deg, (span - 2 * ai) * deg);
    path.closeSubpath();
    return path;
}

void paintKeycap(QPainter& p, const std::string& text, double fontSize, QPointF centre) {
    const QFont f = kitFont(fontSize, QFont::DemiBold, p.device());
    const QString t = QString::fromStdString(text);
    const double w = QFontMetricsF(f, p.device()).horizontalAdvance(t) + 2 * 0.62 * fontSize;
    const double h = 1.9 * fontSize;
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
    const auto card = GlassShape::roundedRect(rect, 10);
    p.fillPath(card.path(), qcolor(black(0.36)));
    strokeInside(p, card, 0.75, qcolor(white(0.28)));
    const QRectF inner = rect.adjusted(4, 4, -4, -4);
    for (std::size_t i = 0; i < group.slots.size(); ++i) {
        const auto r = group.slots[i].rect.clamped();
        QRectF tile(inner.left() + r.x * inner.width(), inner.top() + r.y * inner.height(),
                    r.width * inner.width(), r.height * inner.height());
        tile.adjust(1.75, 1.75, -1.75, -1.75);
        const Rgba c = GlassTokens::slotColor(i);
        const auto shape = GlassShape::roundedRect(tile, 6);
        p.fillPath(shape.path(), verticalGradient(tile, c.withOpacity(0.3), c.withOpacity(0.13)));
        strokeInside(p, shape, 0.75, qcolor(c.withOpacity(0.68)));
        if (tile.height() >= 19) {
            p.setFont(kitFont(8.5, QFont::DemiBold, p.device()));
            p.setPen(qcolor(white(0.88)));
            p.drawText(tile, Qt::AlignCenter,
                       QString::fromStdString(areaPercentText(group.slots[i])));
        }
    }
}

QImage appIcon(const std::string& bundleID) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const auto hue = int(std::hash<std::string>{}(bundleID) % 360);
    p.setBrush(QColor::fromHsv(hue, 140, 200));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 13, 13);
    const auto dot = bundleID.rfind('.');
    const std::string name = dot == std::string::npos ? bundleID : bundleID.substr(dot + 1);
    p.setPen(Qt::white);
    p.setFont(kitFont(28, QFont::DemiBold, &image));
    p.drawText(QRectF(0, 0, 64, 64), Qt::AlignCenter,
               QString::fromStdString(name.substr(0, 1)).toUpper());
    return image;
}

double springProgress(double response, double damping, double t) {
    if (t <= 0) return 0;
    const double w = 2 * kPi / response;
    const double wd = w * std::sqrt(1 - damping * damping);
    return 1 -
           std::exp(-damping * w * t) * (std::cos(wd * t) + damping * w / wd * std::sin(wd * t));
}

bool springSettled(double response, double damping, double t) {
    const double w = 2 * kPi / response;
    const double wd = w * std::sqrt(1 - damping * damping);
    return std::exp(-damping * w * t) * (1 + damping * w / wd) < 1e-3;
}

double easeOut(double t) {
    // Cubic Bézier (0, 0, 0.58, 1): solve x(u) = t, return y(u).
    double u = t;
    for (int i = 0; i < 8; ++i) {
        const double x = 3 * (1 - u) * u * u * 0.58 + u * u * u;
        const double dx = 6 * (1 - u) * u * 0.58 - 3 * u * u * 0.58 + 3 * u * u;
        if (std::fabs(dx) < 1e-9) break;
        u -= (x - t) / dx;
        u = std::clamp(u, 0.0, 1.0);
    }
    return 3 * (1 - u) * (1 - u) * u + 3 * (1 - u) * u * u + u * u * u;
}

} // namespace vantory::bridge
