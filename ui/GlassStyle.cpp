#include "ui/GlassStyle.h"

#include "ui/Symbols.h"

#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantory {

namespace GlassFonts {
QFont titleFont(const QPaintDevice* d) {
    return kitFont(18, QFont::DemiBold, d);
}
QFont bodyFont(const QPaintDevice* d) {
    return kitFont(13, QFont::Normal, d);
}
QFont captionFont(const QPaintDevice* d) {
    return kitFont(11, QFont::Medium, d);
}
} // namespace GlassFonts

QPainterPath continuousRoundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    QRectF r = rect.normalized();
    double limit = std::min(r.width(), r.height()) / 2;
    double rr = std::clamp(radius, 0.0, std::max(limit, 0.0));
    if (rr <= 0)
        path.addRect(r);
    else
        path.addRoundedRect(r, rr, rr);
    return path;
}

QPainterPath capsule(const QRectF& rect) {
    QRectF r = rect.normalized();
    return continuousRoundedRect(r, std::min(r.width(), r.height()) / 2);
}

QPainterPath ellipse(const QRectF& rect) {
    QPainterPath path;
    path.addEllipse(rect.normalized());
    return path;
}

GlassShape GlassShape::inset(double amount) const {
    GlassShape s = *this;
    s.rect = rect.normalized().adjusted(amount, amount, -amount, -amount);
    if (s.rect.width() < 0 || s.rect.height() < 0) s.rect = QRectF(rect.center(), QSizeF(0, 0));
    if (kind == Kind::roundedRect) s.cornerRadius = std::max(0.0, cornerRadius - amount);
    return s;
}

QPainterPath GlassShape::path() const {
    switch (kind) {
    case Kind::capsule:
        return capsule(rect);
    case Kind::ellipse:
        return ellipse(rect);
    case Kind::roundedRect:
        break;
    }
    return continuousRoundedRect(rect, cornerRadius);
}

QBrush verticalGradient(const QRectF& rect, const Rgba& top, const Rgba& bottom) {
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    g.setColorAt(0, qcolor(top));
    g.setColorAt(1, qcolor(bottom));
    return QBrush(g);
}

void strokeInside(QPainter& painter, const GlassShape& shape, double width, const QBrush& brush) {
    QPen pen(brush, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape.inset(width / 2).path());
    painter.restore();
}

namespace {

// One pass of a box blur of the alpha channel, along rows (horizontal) or columns.
void boxBlurAlpha(std::vector<float>& a, int w, int h, int r, bool horizontal) {
    if (r <= 0) return;
    std::vector<float> out(a.size());
    int len = horizontal ? w : h, lines = horizontal ? h : w;
    auto at = [&](int line, int i) -> float& {
        return horizontal ? a[std::size_t(line) * w + i] : a[std::size_t(i) * w + line];
    };
    auto outAt = [&](int line, int i) -> float& {
        return horizontal ? out[std::size_t(line) * w + i] : out[std::size_t(i) * w + line];
    };
    float norm = 1.0f / float(2 * r + 1);
    for (int line = 0; line < lines; ++line) {
        float sum = 0;
        for (int i = -r; i <= r; ++i)
            if (i >= 0 && i < len) sum += at(line, i);
        for (int i = 0; i < len; ++i) {
            outAt(line, i) = sum * norm;
            int add = i + r + 1, drop = i - r;
            if (add < len) sum += at(line, add);
            if (drop >= 0) sum -= at(line, drop);
        }
    }
    a.swap(out);
}

// Three box blurs approximate a Gaussian of this sigma (in pixels).
QImage blurredSilhouette(const QPainterPath& shape, double sigma, double ratio, QPointF& origin) {
    int pad = int(std::ceil(sigma * 3 * ratio)) + 2;
    QRectF bounds = shape.boundingRect();
    int w = int(std::ceil(bounds.width() * ratio)) + 2 * pad;
    int h = int(std::ceil(bounds.height() * ratio)) + 2 * pad;
    QImage mask(w, h, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(pad, pad);
        p.scale(ratio, ratio);
        p.translate(-bounds.topLeft());
        p.fillPath(shape, Qt::black);
    }
    std::vector<float> a(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < w; ++x)
            a[std::size_t(y) * w + x] = line[x];
    }
    // Box width for three passes: sqrt(12 sigma^2 / 3 + 1).
    double s = sigma * ratio;
    int r = int(std::lround((std::sqrt(4 * s * s + 1) - 1) / 2));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurAlpha(a, w, h, r, true);
        boxBlurAlpha(a, w, h, r, false);
    }
    for (int y = 0; y < h; ++y) {
        uchar* line = mask.scanLine(y);
        for (int x = 0; x < w; ++x)
            line[x] = uchar(std::clamp(a[std::size_t(y) * w + x], 0.0f, 255.0f) + 0.5f);
    }
    origin = bounds.topLeft() - QPointF(pad, pad) / ratio;
    return mask;
}

struct ShadowKey {
    QRectF bounds;
    size_t outline;
    double sigma;
    double ratio;
    bool operator==(const ShadowKey&) const = default;
};
size_t qHash(const ShadowKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.bounds.width(), k.bounds.height(), k.outline, k.sigma, k.ratio);
}

} // namespace

void drawShadow(QPainter& painter, const QPainterPath& shape, const Rgba& color, double radius,
                QPointF offset) {
    if (color.alpha <= 0 || shape.isEmpty()) return;
    double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QPointF origin;
    QImage silhouette;
    if (radius <= 0) {
        painter.fillPath(shape.translated(offset), qcolor(color));
        return;
    }
    // Shadows of the same shape at another place reuse the blurred silhouette. One cache per
    // thread: layers may be painted ahead off the main thread.
    static thread_local QHash<ShadowKey, std::pair<QImage, QPointF>> cache;
    QPainterPath local = shape.translated(-shape.boundingRect().topLeft());
    size_t outline = 0;
    for (int i = 0; i < local.elementCount(); ++i) {
        auto e = local.elementAt(i);
        outline = qHashMulti(outline, e.x, e.y, int(e.type));
    }
    ShadowKey key{local.boundingRect(), outline, radius / 2, ratio};
    if (auto it = cache.find(key); it != cache.end()) {
        silhouette = it->first;
        origin = it->second;
    } else {
        silhouette = blurredSilhouette(local, radius / 2, ratio, origin);
        if (cache.size() > 256) cache.clear();
        cache.insert(key, {silhouette, origin});
    }
    QImage tinted(silhouette.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter p(&tinted);
        p.drawImage(0, 0, silhouette);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), qcolor(color));
    }
    tinted.setDevicePixelRatio(ratio);
    painter.drawImage(shape.boundingRect().topLeft() + origin + offset, tinted);
}

void paintAppMark(QPainter& painter, const QRectF& tile) {
    const double unit = tile.width() / 26;
    auto shape = GlassShape::roundedRect(tile, 7 * unit);
    painter.fillPath(shape.path(),
                     verticalGradient(tile, Rgba{0.24, 0.62, 1.0, 1}, Rgba{0.0, 0.38, 0.86, 1}));
    strokeInside(painter, shape, 0.75 * unit, verticalGradient(tile, white(0.45), white(0.08)));
    drawSymbol(painter, "scope", tile, 13 * unit, Qt::white);
}

} // namespace vantory
