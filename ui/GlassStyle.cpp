#include "ui/GlassStyle.h"

#include "ui/Symbols.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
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

void fillInBands(QPainter& painter, const QRectF& rect, const QBrush& brush) {
    constexpr int rows = 64; // device rows a band
    const QTransform d = painter.deviceTransform();
    const double scale = d.m22();
    if (d.type() > QTransform::TxScale || scale <= 0 || rect.height() * scale <= rows) {
        painter.fillRect(rect, brush);
        return;
    }
    // The bands meet at whole device rows, so each row is filled once, by one band.
    const double top = d.map(rect.topLeft()).y(), bottom = d.map(rect.bottomLeft()).y();
    double from = rect.top();
    for (double edge = (std::floor(top / rows) + 1) * rows; edge < bottom; edge += rows) {
        const double to = (edge - d.dy()) / scale;
        painter.fillRect(QRectF(QPointF(rect.left(), from), QPointF(rect.right(), to)), brush);
        from = to;
    }
    painter.fillRect(QRectF(QPointF(rect.left(), from), rect.bottomRight()), brush);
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

// One pass of a box blur of the alpha channel from `in` into `out`, along rows (horizontal) or
// columns. Columns are walked row by row with a running sum per column, so both directions read
// memory in order; the sums are added and dropped in the same order either way.
void boxBlurAlpha(const std::vector<float>& in, std::vector<float>& out, std::vector<float>& sums,
                  int w, int h, int r, bool horizontal) {
    const float norm = 1.0f / float(2 * r + 1);
    if (horizontal) {
        for (int line = 0; line < h; ++line) {
            const float* row = in.data() + std::size_t(line) * w;
            float* to = out.data() + std::size_t(line) * w;
            float sum = 0;
            for (int i = -r; i <= r; ++i)
                if (i >= 0 && i < w) sum += row[i];
            for (int i = 0; i < w; ++i) {
                to[i] = sum * norm;
                int add = i + r + 1, drop = i - r;
                if (add < w) sum += row[add];
                if (drop >= 0) sum -= row[drop];
            }
        }
        return;
    }
    sums.assign(std::size_t(w), 0.0f);
    for (int i = -r; i <= r; ++i)
        if (i >= 0 && i < h)
            for (int x = 0; x < w; ++x)
                sums[x] += in[std::size_t(i) * w + x];
    for (int y = 0; y < h; ++y) {
        float* to = out.data() + std::size_t(y) * w;
        for (int x = 0; x < w; ++x)
            to[x] = sums[x] * norm;
        int add = y + r + 1, drop = y - r;
        if (add < h) {
            const float* row = in.data() + std::size_t(add) * w;
            for (int x = 0; x < w; ++x)
                sums[x] += row[x];
        }
        if (drop >= 0) {
            const float* row = in.data() + std::size_t(drop) * w;
            for (int x = 0; x < w; ++x)
                sums[x] -= row[x];
        }
    }
}

bool isMainThread() {
    const auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// The buffers stay for the next shadow: fresh pages cost more to touch than the blur takes.
struct BlurScratch {
    std::vector<float> a, b, sums;
};
thread_local BlurScratch blurScratch;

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
    auto& [a, b, sums] = blurScratch;
    a.resize(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < w; ++x)
            a[std::size_t(y) * w + x] = line[x];
    }
    // Box width for three passes: sqrt(12 sigma^2 / 3 + 1).
    double s = sigma * ratio;
    int r = int(std::lround((std::sqrt(4 * s * s + 1) - 1) / 2));
    if (r > 0) {
        b.resize(a.size());
        for (int pass = 0; pass < 3; ++pass) {
            boxBlurAlpha(a, b, sums, w, h, r, true);
            boxBlurAlpha(b, a, sums, w, h, r, false);
        }
    }
    for (int y = 0; y < h; ++y) {
        uchar* line = mask.scanLine(y);
        for (int x = 0; x < w; ++x)
            line[x] = uchar(std::clamp(a[std::size_t(y) * w + x], 0.0f, 255.0f) + 0.5f);
    }
    origin = bounds.topLeft() - QPointF(pad, pad) / ratio;
    mask.setDevicePixelRatio(ratio);
    // Only the main thread keeps them: a pool's threads live to the program's end, and a
    // window-sized shadow's buffers are megabytes. (Assigning {} to a vector keeps its capacity;
    // a new whole struct does not.)
    if (!isMainThread()) blurScratch = {};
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

// Shadows of the same shape at another place reuse the blurred silhouette, and its tinted copy
// while the colour stays the same. A black shadow, the usual one, keeps no copy: the silhouette
// is black already and is drawn at the colour's opacity, a quarter of the bytes to hold. One
// cache per thread: layers may be painted ahead off the main thread.
struct Shadow {
    QImage silhouette;
    QPointF origin;
    QRgb tint = 0;
    QImage tinted;
    // Blurred for a picture that is kept, and asked for by nothing else yet.
    bool passing = false;
};

thread_local bool inPassingScope = false;

QHash<ShadowKey, Shadow>& shadowCache() {
    static thread_local QHash<ShadowKey, Shadow> cache;
    return cache;
}

ShadowKey shadowKey(const QPainterPath& local, double sigma, double ratio) {
    size_t outline = 0;
    for (int i = 0; i < local.elementCount(); ++i) {
        auto e = local.elementAt(i);
        outline = qHashMulti(outline, e.x, e.y, int(e.type));
    }
    return {local.boundingRect(), outline, sigma, ratio};
}

bool isBlack(const QColor& tint) {
    return (tint.rgba() & RGB_MASK) == 0;
}

QImage tinted(const QImage& silhouette, const QColor& tint, double ratio) {
    QImage image(silhouette.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        // Pixel for pixel, whatever the silhouette's ratio.
        p.drawImage(QRectF(image.rect()), silhouette, QRectF(silhouette.rect()));
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), tint);
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

// Where drawShadow keeps the shadows it is asked for while a prefetch collects on this thread.
thread_local std::vector<ShadowPrefetch::Request>* collecting = nullptr;

} // namespace

struct ShadowPrefetch::Request {
    ShadowKey key;
    QPainterPath local;
    Rgba color;
};

ShadowPrefetch::ShadowPrefetch() = default;
ShadowPrefetch::~ShadowPrefetch() = default;

void ShadowPrefetch::collect(const std::function<void()>& paint) {
    auto* outer = std::exchange(collecting, &requests_);
    paint();
    collecting = outer;
}

void ShadowPrefetch::blur(Scheduler& scheduler, std::function<void()> done) {
    auto requests = std::exchange(requests_, {});
    // One of each shape: a shape asked for twice is blurred once.
    std::vector<Request> unique;
    for (auto& request : requests)
        if (std::none_of(unique.begin(), unique.end(),
                         [&](const Request& u) { return u.key == request.key; }))
            unique.push_back(std::move(request));
    if (unique.empty()) {
        done();
        return;
    }
    auto left = std::make_shared<std::size_t>(unique.size());
    auto finished = std::make_shared<std::function<void()>>(std::move(done));
    for (auto& request : unique) {
        scheduler.background([request = std::move(request), left, finished] {
            Shadow made;
            made.silhouette = blurredSilhouette(request.local, request.key.sigma,
                                                request.key.ratio, made.origin);
            const QColor tint = qcolor(request.color);
            if (!isBlack(tint)) {
                made.tinted = tinted(made.silhouette, tint, request.key.ratio);
                made.tint = tint.rgba();
            }
            return std::function<void()>([key = request.key, made = std::move(made), left,
                                          finished]() mutable {
                auto& cache = shadowCache();
                if (auto it = cache.find(key); it != cache.end()) {
                    // Asked for ahead of a paint: no longer only a kept layer's.
                    it->passing = false;
                } else {
                    if (cache.size() > 256) cache.clear();
                    cache.insert(key, std::move(made));
                }
                if (--*left == 0) (*finished)();
            });
        });
    }
}

void drawShadow(QPainter& painter, const QPainterPath& shape, const Rgba& color, double radius,
                QPointF offset) {
    if (color.alpha <= 0 || shape.isEmpty()) return;
    double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (radius <= 0) {
        painter.fillPath(shape.translated(offset), qcolor(color));
        return;
    }
    QPainterPath local = shape.translated(-shape.boundingRect().topLeft());
    const ShadowKey key = shadowKey(local, radius / 2, ratio);
    auto& cache = shadowCache();
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (collecting) {
            collecting->push_back({key, std::move(local), color});
            return;
        }
        if (cache.size() > 256) cache.clear();
        Shadow made;
        made.silhouette = blurredSilhouette(local, radius / 2, ratio, made.origin);
        made.passing = inPassingScope;
        it = cache.insert(key, std::move(made));
    }
    if (collecting) return;
    Shadow& shadow = *it;
    if (!inPassingScope) shadow.passing = false;
    const QColor tint = qcolor(color);
    const QPointF at = shape.boundingRect().topLeft() + shadow.origin + offset;
    if (isBlack(tint)) {
        painter.save();
        painter.setOpacity(painter.opacity() * tint.alphaF());
        painter.drawImage(at, shadow.silhouette);
        painter.restore();
        return;
    }
    if (shadow.tinted.isNull() || shadow.tint != tint.rgba()) {
        shadow.tinted = tinted(shadow.silhouette, tint, ratio);
        shadow.tint = tint.rgba();
    }
    painter.drawImage(at, shadow.tinted);
}

void releaseShadowScratch() {
    blurScratch = {};
}

PassingShadows::PassingShadows() : outer_(std::exchange(inPassingScope, true)) {}

PassingShadows::~PassingShadows() {
    inPassingScope = outer_;
}

void releasePassingShadows() {
    shadowCache().removeIf([](const auto& entry) { return entry.value().passing; });
}

void paintAppMark(QPainter& painter, const QRectF& tile) {
    const double unit = tile.width() / 26;
    auto shape = GlassShape::roundedRect(tile, 7 * unit);
    painter.fillPath(shape.path(),
                     verticalGradient(tile, Rgba{0.24, 0.62, 1.0, 1}, Rgba{0.0, 0.38, 0.86, 1}));
    strokeInside(painter, shape, 0.75 * unit, verticalGradient(tile, white(0.45), white(0.08)));
    // The "scope" symbol (a dot in a ring with four ticks) drawn from its outline rather than
    // from the symbol font: the tray draws the mark before anything else needs a font, and
    // loading one there would hold up the icon. k is one unit of the glyph's 24-unit box, the
    // box being 13 units of the tile wide as the glyph would be.
    const double k = 13 * unit / 24;
    const QPointF c = tile.center();
    QPainterPath scope;
    scope.setFillRule(Qt::WindingFill);
    auto circle = [&](double radius) {
        QPainterPath path;
        path.addEllipse(c, radius * k, radius * k);
        return path;
    };
    scope.addPath(circle(4));
    scope.addPath(circle(9) - circle(7));
    QPainterPath tick;
    tick.addRect(QRectF(-k, -11 * k, 2 * k, 3 * k));
    for (int side = 0; side < 4; ++side)
        scope.addPath(QTransform().translate(c.x(), c.y()).rotate(90.0 * side).map(tick));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(scope, Qt::white);
    painter.restore();
}

} // namespace vantory
