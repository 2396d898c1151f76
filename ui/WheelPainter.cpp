#include "ui/WheelPainter.h"
#include "ui/ElidedLines.h"

#include "core/Color.h"
#include "core/SlotDescriptions.h"
#include "core/WheelFace.h"
#include "ui/AppIconCache.h"
#include "ui/CrystalGlassSurface.h"
#include "ui/GlassStyle.h"
#include "ui/KitPaths.h"
#include "ui/KitUnits.h"
#include "ui/KitViews.h"
#include "ui/Symbols.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QRegion>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <tuple>

namespace vantory {

using namespace WheelFace;

namespace {

constexpr double kPi = std::numbers::pi;
const QPointF kCentre{squareCentre.x, squareCentre.y};

QPointF qpoint(Point p) {
    return {p.x, p.y};
}
QString qstr(const std::string& s) {
    return QString::fromStdString(s);
}

QColor statusQColor(const StatusColor& c) {
    switch (c.tint) {
    case StatusTint::accentGreen:
        return qcolor(GlassTokens::accentGreen);
    case StatusTint::accentOrange:
        return qcolor(GlassTokens::accentOrange);
    case StatusTint::hex:
        break;
    }
    return qcolorFromHex(c.hex);
}

QColor withAlpha(QColor c, double opacity) {
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

QFont font(QPainter& p, double points, QFont::Weight weight) {
    return kitFont(points, weight, p.device());
}

// A circular arc about the square's centre, clockwise on screen from start to end.
QPainterPath arcPath(const ArcSpan& arc) {
    QPainterPath path;
    const QRectF box(kCentre.x() - arc.radius, kCentre.y() - arc.radius, 2 * arc.radius,
                     2 * arc.radius);
    // Qt measures angles counter-clockwise in degrees.
    path.arcMoveTo(box, -arc.start * 180 / kPi);
    path.arcTo(box, -arc.start * 180 / kPi, -(arc.end - arc.start) * 180 / kPi);
    return path;
}

QPainterPath strokedPath(const QPainterPath& path, double width, Qt::PenCapStyle cap) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    return stroker.createStroke(path);
}

// A shape's glow: its blurred silhouette in colour, without offset.
void glow(QPainter& p, const QPainterPath& shape, const Rgba& color, double radius) {
    drawShadow(p, shape, color, radius, {0, 0});
}

Rgba rgba(const QColor& c, double opacity = 1) {
    return {c.redF(), c.greenF(), c.blueF(), c.alphaF() * opacity};
}

// Text on one line centred on a point; shrinks down to minScale of its size, then elides.
void drawLine(QPainter& p, const QString& text, QFont f, const QColor& color, QPointF centre,
              double maxWidth, double minScale = 1) {
    QFontMetricsF m(f, p.device());
    double width = m.horizontalAdvance(text);
    if (width > maxWidth && minScale < 1) {
        const double scale = std::max(minScale, maxWidth / width);
        f.setPointSizeF(f.pointSizeF() * scale);
        m = QFontMetricsF(f, p.device());
        width = m.horizontalAdvance(text);
    }
    const QString shown = width > maxWidth ? m.elidedText(text, Qt::ElideRight, maxWidth) : text;
    p.setFont(f);
    p.setPen(color);
    const QRectF box(centre.x() - maxWidth / 2, centre.y() - m.height() / 2, maxWidth, m.height());
    p.drawText(box, Qt::AlignCenter, shown);
}

// Centred text of at most two lines; more ends the second line with an ellipsis.
QStringList twoLines(QPainter& p, const QString& text, const QFont& f, double width) {
    // A pixel of slack: the width may be the text's own, measured with rounding.
    return elidedLines(text, f, p.device(), width + 1, 2);
}

// The height centred text of at most two lines takes at this width.
double wrappedHeight(QPainter& p, const QString& text, const QFont& f, double width) {
    const auto lines = twoLines(p, text, f, width);
    if (lines.isEmpty()) return 0;
    const QFontMetricsF m(f, p.device());
    return (lines.size() - 1) * m.lineSpacing() + m.height();
}

void drawWrapped(QPainter& p, const QString& text, const QFont& f, const QColor& color,
                 const QRectF& box) {
    p.setFont(f);
    p.setPen(color);
    drawLines(p, twoLines(p, text, f, box.width()), box.adjusted(-1, 0, 1, 0), Qt::AlignHCenter);
}

QPainterPath symbolPath(QPainter& p, std::string_view name, QPointF centre, double points) {
    QPainterPath path;
    const QFont f = symbolFont(points, p.device());
    const QString glyph(symbolGlyph(name));
    QFontMetricsF m(f, p.device());
    const double w = m.horizontalAdvance(glyph);
    path.addText(centre.x() - w / 2, centre.y() + (m.ascent() - m.descent()) / 2, f, glyph);
    return path;
}

void drawGlowingSymbol(QPainter& p, std::string_view name, QPointF centre, double points,
                       const QColor& color, const QColor& glowColor, double glowRadius) {
    if (glowRadius > 0) glow(p, symbolPath(p, name, centre, points), rgba(glowColor), glowRadius);
    drawSymbol(p, name, QRectF(centre.x() - points, centre.y() - points, 2 * points, 2 * points),
               points, color);
}

void drawAppIcon(QPainter& p, const AppIconSource& icons, const std::string& bundleID,
                 const QRectF& box) {
    drawShadow(p, continuousRoundedRect(box, box.width() * 0.22), black(0.42), 3, {0, 1.5});
    QImage image = icons ? icons(bundleID) : QImage();
    if (image.isNull()) image = AppIconCache::genericApplicationIcon();
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(box, image);
    p.restore();
}

// Layers that stay the same from frame to frame (a wedge, its label, the hub, the pill) are
// painted once into an image and then only placed, so an animated frame costs a few blits. A key
// names a picture, not where it stands: it is placed at the bounds it is asked for now.
struct Sprite {
    QImage image;
    QPointF offset; // of what it paints, from the bounds it was asked for
    PaintedRows rows;
};

// What a layer's key ends with at a ratio. Asked for each layer of each rectangle of each
// frame: the number is written once, not converted again each time.
const QString& ratioSuffix(double ratio) {
    static thread_local std::pair<double, QString> last{-1, {}};
    if (last.first != ratio) last = {ratio, QLatin1Char('@') + QString::number(ratio)};
    return last.second;
}

// Sprites by key within a budget of bytes; the least recently used leave first. A full ring
// with its hovered variants fits, so a hover change only places images.
class SpriteCache {
public:
    explicit SpriteCache(qsizetype budget) : budget_(budget) {}
    const Sprite* find(const QString& key) {
        auto it = entries_.find(key);
        if (it == entries_.end()) return nullptr;
        it->lastUse = ++clock_;
        return &it->sprite;
    }
    const Sprite& insert(const QString& key, Sprite sprite) {
        bytes_ += sprite.image.sizeInBytes();
        entries_.insert(key, {std::move(sprite), ++clock_});
        while (bytes_ > budget_ && entries_.size() > 1) {
            auto oldest = entries_.end();
            for (auto e = entries_.begin(); e != entries_.end(); ++e)
                if (e.key() != key && (oldest == entries_.end() || e->lastUse < oldest->lastUse))
                    oldest = e;
            bytes_ -= oldest->sprite.image.sizeInBytes();
            entries_.erase(oldest);
        }
        return entries_.find(key)->sprite;
    }
    // Lets go of the sprite painted for key at ratio, if held.
    void erase(const QString& key, double ratio) {
        auto it = entries_.find(key + ratioSuffix(ratio));
        if (it == entries_.end()) return;
        bytes_ -= it->sprite.image.sizeInBytes();
        entries_.erase(it);
    }
    void clear() {
        entries_.clear();
        bytes_ = 0;
    }
    bool contains(const QString& key) const { return entries_.contains(key); }
    void keepOnly(const QSet<QString>& keys) {
        for (auto e = entries_.begin(); e != entries_.end();) {
            if (keys.contains(e.key())) {
                ++e;
                continue;
            }
            bytes_ -= e->sprite.image.sizeInBytes();
            e = entries_.erase(e);
        }
    }
    // Takes the sprites of other that this cache lacks, as the most recently used, in the
    // order other used them: those it used last are the last to leave.
    void adopt(SpriteCache&& other) {
        std::vector<decltype(other.entries_)::iterator> order;
        for (auto e = other.entries_.begin(); e != other.entries_.end(); ++e)
            if (!entries_.contains(e.key())) order.push_back(e);
        std::sort(order.begin(), order.end(),
                  [](const auto& a, const auto& b) { return a->lastUse < b->lastUse; });
        for (const auto& e : order)
            insert(e.key(), std::move(e->sprite));
        other.clear();
    }

private:
    struct Entry {
        Sprite sprite;
        quint64 lastUse = 0;
    };
    QHash<QString, Entry> entries_;
    qsizetype budget_;
    qsizetype bytes_ = 0;
    quint64 clock_ = 0;
};

// The stage at rest as one image at the device's ratio, its layers composed: while the wheel
// grows and fades in, each frame only scales it, at the stage's opacity; at rest, it is placed.
// With the aim shown (it lies between the sectors and their labels) the layers are placed one by
// one instead. One is kept, for the wheel as it opens next.
struct StageImage {
    QString key;
    QImage image;
    // A frame blends only these, not the clear corners about the round wheel.
    PaintedRows rows;
};

struct LayerCaches {
    SpriteCache layers{16 << 20};
    // The aim's needle takes a new length with every pointer distance: its own small cache, so
    // it never pushes the ring's layers out.
    SpriteCache aim{1 << 20};
    StageImage stage;
    // The layers drawn while nothing was hovered or aimed at: what an open shows first.
    QSet<QString> entrance;
};

// The wheel's own caches, used on the main thread; layers prepared ahead on another thread are
// painted into caches of their own, named here for that thread while it paints.
LayerCaches& wheelCaches() {
    static LayerCaches caches;
    return caches;
}
thread_local LayerCaches* preparing = nullptr;
// Where drawSprite notes the keys it draws, while a frame of the entrance paints.
thread_local QSet<QString>* noting = nullptr;
// While set, the device rectangles blitImage copied over whole (source composition at full
// opacity) onto the device named: what a frame's first layer covers, which needs no clearing.
struct Copying {
    const QPaintDevice* device = nullptr;
    std::vector<QRect>* rects = nullptr;
};
thread_local Copying copying;
LayerCaches& caches() {
    return preparing ? *preparing : wheelCaches();
}
SpriteCache& layerSprites() {
    return caches().layers;
}
SpriteCache& aimSprites() {
    return caches().aim;
}

// The smallest part of a transparent image that holds all it paints, in its pixels.
QRect paintedBounds(const QImage& image) {
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x0 = 0;
        while (x0 < image.width() && qAlpha(line[x0]) == 0)
            ++x0;
        if (x0 == image.width()) continue;
        int x1 = image.width() - 1;
        while (qAlpha(line[x1]) == 0)
            --x1;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, x0);
        right = std::max(right, x1);
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

PaintedRows paintedRows(const QImage& image) {
    PaintedRows rows(std::size_t(image.height()), {image.width(), -1});
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x0 = 0, x1 = image.width() - 1;
        while (x0 <= x1 && qAlpha(line[x0]) == 0)
            ++x0;
        while (x1 >= x0 && qAlpha(line[x1]) == 0)
            --x1;
        if (x0 <= x1) rows[std::size_t(y)] = {x0, x1};
    }
    return rows;
}

namespace {
// The columns the rows from top to bottom (exclusive) paint, as [left, right); empty where none.
std::pair<int, int> paintedColumns(const PaintedRows& rows, int top, int bottom) {
    int left = std::numeric_limits<int>::max(), right = 0;
    for (int r = top; r < bottom; ++r) {
        left = std::min(left, rows[std::size_t(r)].first);
        right = std::max(right, rows[std::size_t(r)].second + 1);
    }
    return {left, right};
}

// Whether bounds (in the painter's frame) lie wholly outside the painter's clip: a frame that
// repaints a slice's area skips the layers elsewhere, keys, lookups and all. A point of margin:
// layers land on the nearest whole device pixel.
bool outsideClip(const QPainter& p, const QRectF& bounds) {
    return p.hasClipping() && !bounds.adjusted(-1, -1, 1, 1).intersects(p.clipBoundingRect());
}
} // namespace

void blitImage(QPainter& p, QPointF at, const QImage& image, const PaintedRows* rows) {
    if (rows && int(rows->size()) != image.height()) rows = nullptr;
    const QTransform d = p.deviceTransform();
    // In device pixels: bands beyond it are not handed to Qt at all.
    const QRectF clip = p.hasClipping() ? d.mapRect(p.clipBoundingRect()) : QRectF();
    const double ratio = image.devicePixelRatio();
    // A shift alone at the image's own ratio: copied pixel for pixel at the nearest whole device
    // pixel, by the blend that needs no filtering and no format conversion.
    if (d.type() <= QTransform::TxScale && qFuzzyCompare(d.m11(), ratio) &&
        qFuzzyCompare(d.m22(), ratio)) {
        const QPointF device = d.map(at);
        const QPointF whole(std::round(device.x()), std::round(device.y()));
        // In device pixels with no transform and no filtering: Qt then blends the rows as they
        // are. Through the painter's scale, even one that cancels the image's ratio, or with
        // smooth filtering on, every pixel goes the texture path, several times slower. In
        // bands of rows: on that path (a clip of many rectangles takes it too) Qt hands a blend
        // of more than 95 rows to its thread pool and waits, and the hand-over costs more than
        // the blend.
        const QTransform world = p.worldTransform();
        const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
        const bool antialiased = p.testRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setWorldTransform(d.inverted() * world);
        constexpr int band = 64;
        for (int y = 0; y < image.height(); y += band) {
            const int h = std::min(band, image.height() - y);
            const auto [left, right] =
                rows ? paintedColumns(*rows, y, y + h) : std::pair{0, image.width()};
            const QRectF target(whole.x() + left, whole.y() + y, right - left, h);
            if (left >= right || (clip.isValid() && !clip.intersects(target))) continue;
            p.drawImage(target, image, QRectF(left, y, right - left, h));
            if (copying.rects && copying.device == p.device() &&
                p.compositionMode() == QPainter::CompositionMode_Source && p.opacity() == 1)
                copying.rects->push_back(target.toRect());
        }
        p.setWorldTransform(world);
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        p.setRenderHint(QPainter::Antialiasing, antialiased);
        return;
    }
    // Turned or scaled: Qt fills the image's outline, each row cut into spans where its edges
    // cross it, and hands a fill of more than 95 spans to its thread pool and waits; for a
    // small turned layer the hand-over costs more than the fill. Clipped to bands of device
    // rows, each fill stays on this thread. A band's clip can move an edge pixel's coverage by
    // a few levels, so the bands lie at fixed device rows: a frame repainted in part matches the
    // whole.
    constexpr int band = 12;
    const QRectF whole = d.mapRect(QRectF(at, QSizeF(image.size()) / ratio));
    const QRectF covered = clip.isValid() ? whole & clip : whole;
    if (covered.isEmpty()) return;
    if (whole.height() <= band) {
        p.drawImage(at, image);
        return;
    }
    const QTransform world = p.worldTransform();
    const QTransform toDevice = d.inverted() * world;
    const int left = int(std::floor(whole.left()));
    const int width = int(std::ceil(whole.right())) - left;
    const int top = int(std::floor(covered.top()));
    const int bottom = int(std::ceil(covered.bottom()));
    for (int y = top - ((top % band) + band) % band; y < bottom; y += band) {
        p.save();
        p.setWorldTransform(toDevice);
        p.setClipRect(QRect(left, y, width, band), Qt::IntersectClip);
        p.setWorldTransform(world);
        p.drawImage(at, image);
        p.restore();
    }
}

namespace {

// Draws an image through the painter's scale: by blendScaled where it can, else through Qt in
// bands of rows. Qt hands a fill of more than 95 rows to its thread pool and waits for it; for
// an image scaled on every frame of an animation the hand-over costs as much as the filtering.
// Bands of fewer rows are filled on this thread, each clipped to its own rows and sampled with a
// row beyond them, so they join seamlessly.
// With rows (the painted columns of each row), a band is drawn from its painted columns and a
// clear one beyond either side only: filtering samples the same pixels, and the clear rest of
// the band would add nothing.
void drawScaled(QPainter& p, QPointF at, const QImage& image, const PaintedRows* rows = nullptr) {
    if (blendScaled(p, at, image, rows)) return;
    const double ratio = image.devicePixelRatio();
    const double deviceRowsPerRow = std::abs(p.deviceTransform().m22()) / ratio;
    const int band = std::max(1, int(64 / std::max(deviceRowsPerRow, 0.01)));
    // One span a row: antialiased edges would cut each row in three.
    const bool antialiased = p.testRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int y = 0; y < image.height(); y += band) {
        const int h = std::min(band, image.height() - y);
        const int top = std::max(0, y - 1);
        const int bottom = std::min(image.height(), y + h + 1);
        int left = 0, right = image.width();
        if (rows && int(rows->size()) == image.height()) {
            std::tie(left, right) = paintedColumns(*rows, top, bottom);
            if (left >= right) continue;
            left = std::max(0, left - 1);
            right = std::min(image.width(), right + 1);
        }
        p.save();
        p.setClipRect(QRectF(at.x() + left / ratio, at.y() + y / ratio, (right - left) / ratio,
                             h / ratio),
                      Qt::IntersectClip);
        p.drawImage(QRectF(at.x() + left / ratio, at.y() + top / ratio, (right - left) / ratio,
                           (bottom - top) / ratio),
                    image, QRectF(left, top, right - left, bottom - top));
        p.restore();
    }
    p.setRenderHint(QPainter::Antialiasing, antialiased);
}

void drawSprite(QPainter& p, SpriteCache& cache, const QString& key, const QRectF& bounds,
                const std::function<void(QPainter&)>& paint) {
    if (outsideClip(p, bounds)) return;
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QString fullKey = key + ratioSuffix(ratio);
    if (noting) noting->insert(fullKey);
    const Sprite* sprite = cache.find(fullKey);
    if (!sprite) {
        QImage image(
            QSize(int(std::ceil(bounds.width() * ratio)), int(std::ceil(bounds.height() * ratio))),
            QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            // The sprite keeps what its shadows drew: they go at the wheel's next close.
            PassingShadows passing;
            QPainter q(&image);
            q.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                             QPainter::SmoothPixmapTransform);
            q.translate(-bounds.topLeft());
            paint(q);
        }
        // Kept and placed without its clear margins: less to hold and less to blend.
        const QRect used = paintedBounds(image);
        Sprite made{used.isEmpty() ? QImage() : image.copy(used), QPointF(used.topLeft()) / ratio,
                    {}};
        made.image.setDevicePixelRatio(ratio);
        made.rows = paintedRows(made.image);
        sprite = &cache.insert(fullKey, std::move(made));
    }
    if (sprite->image.isNull()) return;
    const QTransform d = p.deviceTransform();
    // Scaled (a pose painted while the stage grows in): filtered on this thread, in bands.
    if (d.type() == QTransform::TxScale && !(qFuzzyCompare(d.m11(), ratio) &&
                                             qFuzzyCompare(d.m22(), ratio)))
        drawScaled(p, bounds.topLeft() + sprite->offset, sprite->image, &sprite->rows);
    else
        blitImage(p, bounds.topLeft() + sprite->offset, sprite->image, &sprite->rows);
}

void drawSprite(QPainter& p, const QString& key, const QRectF& bounds,
                const std::function<void(QPainter&)>& paint) {
    drawSprite(p, layerSprites(), key, bounds, paint);
}

QString sliceKey(const WheelSliceModel& slice) {
    // Asked for every sector on every frame, and the hash normalises every text of the slice's
    // workspace: the keys of the slices seen last are kept.
    struct Known {
        WheelSliceModel slice;
        QString key;
    };
    static thread_local std::vector<Known> known;
    for (const auto& k : known)
        if (k.slice.id == slice.id && k.slice == slice) return k.key;
    if (known.size() >= 32) known.erase(known.begin());
    known.push_back({slice, QString::number(qulonglong(std::hash<WheelSliceModel>{}(slice)), 16)});
    return known.back().key;
}

// ---- Sectors

QPainterPath sectorWedge(const SectorPose& pose, const SectorStyle& style) {
    const WheelWedgeShape shape{pose.angles.start, pose.angles.end,   style.innerRadius,
                                style.outerRadius, pose.cornerRadius, pose.gapDegrees};
    return wedgePath(shape, QRectF(0, 0, squareSide, squareSide));
}

void paintSectorSurface(QPainter& p, const WheelScene& s, int i) {
    const auto pose = sectorPose(i, int(s.slices.size()), s.style, s.hovered);
    const auto look = sectorLook(s.style, pose.hovered);
    const auto style = sectorStyle(s.style);
    const QPainterPath wedge = sectorWedge(pose, style);
    if (wedge.isEmpty()) return;
    const QColor accent = qcolorFromHex(s.slices[std::size_t(i)].accentHex);

    p.save();
    drawShadow(p, wedge, look.bodyShadow.color, look.bodyShadow.radius, {0, look.bodyShadow.y});
    QRadialGradient body(kCentre, style.outerRadius, kCentre, style.innerRadius);
    body.setColorAt(0, qcolor(look.bodyInner));
    body.setColorAt(1, qcolor(look.bodyOuter));
    p.fillPath(wedge, body);
    if (look.washOpacity) p.fillPath(wedge, withAlpha(accent, *look.washOpacity));
    QLinearGradient sheen(QPointF(250, 0), kCentre);
    sheen.setColorAt(0, qcolor(white(look.sheenOpacity)));
    sheen.setColorAt(1, Qt::transparent);
    p.fillPath(wedge, sheen);
    QLinearGradient rim(QPointF(250, 0), QPointF(250, 500));
    rim.setColorAt(0, qcolor(white(look.rimTopOpacity)));
    rim.setColorAt(1, qcolor(white(look.rimBottomOpacity)));
    QPen rimPen(QBrush(rim), look.rimWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    rimPen.setMiterLimit(10);
    p.strokePath(wedge, rimPen);

    if (look.edgeArc) {
        const auto& e = *look.edgeArc;
        const QPainterPath arc = arcPath(hoverEdgeArc(pose, s.style));
        glow(p, strokedPath(arc, e.lineWidth, Qt::RoundCap), rgba(accent, e.glowOpacity),
             e.glowRadius);
        p.strokePath(arc,
                     QPen(qcolor(white(e.whiteOpacity)), e.lineWidth, Qt::SolidLine, Qt::RoundCap));
    }
    p.restore();
}

void paintIconRow(QPainter& p, const WheelSliceModel& slice, bool hovered, QPointF centre,
                  const AppIconSource& icons) {
    switch (slice.payload.kind()) {
    case WheelSlicePayload::Kind::workspace: {
        const auto fan = iconFan(*slice.payload.group());
        const double size = fan.iconSize;
        const double step = size * 0.7;
        const double total =
            fan.bundleIDs.empty() ? 0 : size + step * double(fan.bundleIDs.size() - 1);
        // The first icon lies on top: draw from the last.
        for (std::size_t k = fan.bundleIDs.size(); k-- > 0;) {
            const QRectF box(centre.x() - total / 2 + step * double(k), centre.y() - size / 2, size,
                             size);
            drawAppIcon(p, icons, fan.bundleIDs[k], box);
        }
        break;
    }
    case WheelSlicePayload::Kind::tactical: {
        const QColor c = statusQColor(statusColor(*slice.payload.tacticalKind()));
        if (hovered)
            drawGlowingSymbol(p, slice.symbolName, centre, 24, c, withAlpha(c, 0.55), 7);
        else if (slice.isActive)
            drawGlowingSymbol(p, slice.symbolName, centre, 24, c, withAlpha(c, 0.55), 4);
        else
            drawGlowingSymbol(p, slice.symbolName, centre, 24, withAlpha(c, 0.9),
                              withAlpha(c, 0.26), 4);
        break;
    }
    case WheelSlicePayload::Kind::saveCurrentLayout:
        drawSymbol(p, "plus.viewfinder", QRectF(centre.x() - 25, centre.y() - 25, 50, 50), 25,
                   qcolor(white(hovered ? 1 : 0.86)));
        break;
    case WheelSlicePayload::Kind::openEditor:
        drawSymbol(p, slice.symbolName, QRectF(centre.x() - 24, centre.y() - 24, 48, 48), 24,
                   qcolor(white(hovered ? 1 : 0.86)));
        break;
    }
}

void paintSectorContent(QPainter& p, const WheelScene& s, int i, const AppIconSource& icons) {
    const int n = int(s.slices.size());
    const auto& slice = s.slices[std::size_t(i)];
    const auto pose = sectorPose(i, n, s.style, s.hovered);
    p.save();
    // Number badge.
    if (slice.keyNumber) {
        const QPointF at = kCentre + QPointF(pose.direction.x, pose.direction.y) * 104;
        const QString digits = QString::number(*slice.keyNumber);
        if (s.style == WheelVisualStyle::liquidOptic) {
            drawLine(p, digits, font(p, 11, QFont::DemiBold),
                     qcolor(white(pose.hovered ? 0.95 : 0.46)), at, 20);
        } else {
            const QRectF plate(at.x() - 8.5, at.y() - 7.5, 17, 15);
            const auto shape = GlassShape::roundedRect(plate, 3.5);
            p.fillPath(shape.path(), qcolor(white(pose.hovered ? 0.94 : 0.06)));
            if (!pose.hovered) strokeInside(p, shape, 0.5, qcolor(white(0.16)));
            drawLine(p, digits, font(p, 10.5, QFont::Bold),
                     qcolor(pose.hovered ? black(0.88) : white(0.52)), at, 17);
        }
    }

    // Label: icon row, title row, status capsule.
    const Point offset = labelOffset(slice, i, n);
    const QPointF centre = kCentre + qpoint(offset);
    const QString title = qstr(sectorTitle(slice));
    const QFont titleFont = font(p, 13.5, QFont::DemiBold);
    const bool stickyDot =
        slice.payload.kind() == WheelSlicePayload::Kind::workspace && slice.isActive;
    const double titleWidth = stickyDot ? 112 - 11 : 112;
    const double titleHeight = wrappedHeight(p, title, titleFont, titleWidth);
    const bool capsule = slice.payload.tacticalKind() && slice.isActive;
    const double height = 30 + 7 + titleHeight + (capsule ? 7 + 17 : 0);
    double y = centre.y() - height / 2;

    paintIconRow(p, slice, pose.hovered, {centre.x(), y + 15}, icons);
    y += 30 + 7;
    const QColor titleColor = pose.hovered ? Qt::white : qcolor(GlassTokens::textPrimary);
    QFontMetricsF tm(titleFont, p.device());
    const double textWidth =
        std::min(titleWidth, tm.boundingRect(QRectF(0, 0, titleWidth, 1e4),
                                             Qt::AlignHCenter | Qt::TextWordWrap, title)
                                 .width());
    const double rowWidth = textWidth + (stickyDot ? 11 : 0);
    double x = centre.x() - rowWidth / 2;
    if (stickyDot) {
        const QRectF dot(x, y + titleHeight / 2 - 3, 6, 6);
        glow(p, ellipse(dot), GlassTokens::accentBlue.withOpacity(0.7), 3);
        p.fillPath(ellipse(dot), qcolor(GlassTokens::accentBlue));
        x += 11;
    }
    // A soft shadow under the text keeps it legible over the glass.
    drawWrapped(p, title, titleFont, qcolor(black(0.3)), QRectF(x, y + 1, textWidth, titleHeight));
    drawWrapped(p, title, titleFont, titleColor, QRectF(x, y, textWidth, titleHeight));
    y += titleHeight;

    if (capsule) {
        y += 7;
        const auto kind = *slice.payload.tacticalKind();
        const QColor c = statusQColor(statusColor(kind));
        const QString text = qstr(statusText(kind, slice.badgeText));
        const QFont f = font(p, 10.5, QFont::DemiBold);
        const double w = QFontMetricsF(f, p.device()).horizontalAdvance(text) + 14;
        const QRectF box(centre.x() - w / 2, y, w, 17);
        const auto shape = GlassShape::capsuleIn(box);
        p.fillPath(shape.path(), withAlpha(c, 0.16));
        strokeInside(p, shape, 0.5, withAlpha(c, 0.38));
        drawLine(p, text, f, c, box.center(), w);
    }
    p.restore();
}

// ---- Aim layers and compass

void paintAimMarks(QPainter& p, const AimMarks& marks);

void paintAim(QPainter& p, const WheelScene& s) {
    if (!s.aimAngle) return;
    // Drawn pointing right in a frame turned by the angle: the marks are then the same shapes at
    // every angle, and their blurred glows are made once.
    const auto marks = aimMarks(0.0, s.aimDistance, s.style);
    p.save();
    p.translate(kCentre);
    p.rotate(*s.aimAngle * 180 / kPi);
    p.translate(-kCentre);
    // Only the needle's length and whether the pointer left the dead zone vary.
    const double tip = marks.needle ? marks.needle->to.x : 0;
    const QString key = QStringLiteral("aim|%1|%2|%3")
                            .arg(int(marks.kind))
                            .arg(marks.tick || marks.tipDot)
                            .arg(tip, 0, 'f', 2);
    drawSprite(p, aimSprites(), key, QRectF(kCentre.x() + 60, kCentre.y() - 45, 50, 90),
               [&](QPainter& q) { paintAimMarks(q, marks); });
    p.restore();
}

void paintAimMarks(QPainter& p, const AimMarks& marks) {
    const QPainterPath arc = arcPath(marks.arc);
    auto gradientPen = [](const Segment& seg, double from, double to, double width,
                          Qt::PenCapStyle cap) {
        QLinearGradient g(qpoint(seg.from), qpoint(seg.to));
        g.setColorAt(0, qcolor(white(from)));
        g.setColorAt(1, qcolor(white(to)));
        return QPen(QBrush(g), width, Qt::SolidLine, cap);
    };
    if (marks.kind == AimMarks::Kind::opticalArc) {
        glow(p, strokedPath(arc, 2.5, Qt::RoundCap), white(0.5), 4);
        p.strokePath(arc, QPen(qcolor(white(0.94)), 2.5, Qt::SolidLine, Qt::RoundCap));
        if (marks.tick) {
            p.setPen(gradientPen(*marks.tick, 0.85, 0, 1, Qt::RoundCap));
            p.drawLine(qpoint(marks.tick->from), qpoint(marks.tick->to));
        }
        return;
    }
    p.strokePath(arc, QPen(qcolor(white(0.96)), 3, Qt::SolidLine, Qt::FlatCap));
    if (marks.needle) {
        p.setPen(gradientPen(*marks.needle, 0.9, 0.22, 1, Qt::FlatCap));
        p.drawLine(qpoint(marks.needle->from), qpoint(marks.needle->to));
    }
    if (marks.tipDot) {
        const QRectF dot(marks.tipDot->x - 1.75, marks.tipDot->y - 1.75, 3.5, 3.5);
        glow(p, ellipse(dot), white(0.7), 2);
        p.fillPath(ellipse(dot), Qt::white);
    }
}

void paintCompass(QPainter& p, int sliceCount) {
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(qcolor(white(0.18)), 0.75));
    p.drawEllipse(kCentre, 225, 225);
    p.setPen(QPen(qcolor(white(0.2)), 0.75));
    p.drawEllipse(kCentre, 83, 83);
    const auto ticks = compassTicks(sliceCount);
    auto lines = [](const std::vector<Segment>& segments) {
        QVector<QLineF> out;
        for (const auto& seg : segments)
            out.push_back({qpoint(seg.from), qpoint(seg.to)});
        return out;
    };
    p.setPen(QPen(qcolor(white(0.14)), 0.75, Qt::SolidLine, Qt::FlatCap));
    p.drawLines(lines(ticks.minute));
    p.setPen(QPen(qcolor(white(0.3)), 1, Qt::SolidLine, Qt::FlatCap));
    p.drawLines(lines(ticks.slice));
    p.restore();
}

// ---- Hub

void paintHub(QPainter& p, const WheelScene& s, const AppIconSource& icons) {
    std::optional<WheelSliceModel> slice;
    if (s.hovered) slice = s.slices[std::size_t(*s.hovered)];
    const auto hub = hubContent(slice, s.ring, hubShortcutText(s.ring, s.mode));
    const QRectF disc(kCentre.x() - 76, kCentre.y() - 76, 152, 152);
    const QPainterPath circle = ellipse(disc);

    drawShadow(p, circle, black(0.55), 16, {0, 6});
    p.fillPath(circle, qcolor(glassMaterialFill));
    QLinearGradient body(disc.topLeft(), disc.bottomLeft());
    body.setColorAt(0, QColor::fromRgbF(0.12f, 0.135f, 0.165f, 0.68f));
    body.setColorAt(1, QColor::fromRgbF(0.055f, 0.062f, 0.08f, 0.78f));
    p.fillPath(circle, body);
    const QPointF highlightAt(disc.left() + 0.5 * 152, disc.top() + 0.1 * 152);
    QRadialGradient highlight(highlightAt, 59.28, highlightAt, 2);
    highlight.setColorAt(0, qcolor(white(hub.hovered ? 0.11 : 0.08)));
    highlight.setColorAt(1, Qt::transparent);
    p.fillPath(circle, highlight);
    if (hub.hovered) {
        QRadialGradient accent(kCentre, 57, kCentre, 4);
        accent.setColorAt(0, withAlpha(qcolorFromHex(hub.accentHex), 0.11));
        accent.setColorAt(1, Qt::transparent);
        p.fillPath(circle, accent);
    }
    QLinearGradient rim(disc.topLeft(), disc.bottomLeft());
    rim.setColorAt(0, qcolor(white(hub.hovered ? 0.56 : 0.44)));
    rim.setColorAt(0.5, qcolor(white(hub.hovered ? 0.24 : 0.18)));
    rim.setColorAt(1, qcolor(white(hub.hovered ? 0.2 : 0.15)));
    strokeInside(p, GlassShape::ellipseIn(disc), hub.hovered ? 1.1 : 0.95, QBrush(rim));
    if (s.style == WheelVisualStyle::tacticalHUD)
        strokeInside(p, GlassShape::ellipseIn(disc.adjusted(5.5, 5.5, -5.5, -5.5)), 0.65,
                     qcolor(white(0.13)));

    const double width = 134;
    switch (hub.kind) {
    case HubContent::Kind::ringHeader: {
        const double keycapHeight = 1.9 * 11.5;
        const QFont titleFont = font(p, 14, QFont::DemiBold);
        const double titleHeight = QFontMetricsF(titleFont, p.device()).height();
        const double total = 22 + 6 + titleHeight + 6 + keycapHeight;
        double y = kCentre.y() - total / 2;
        drawSymbol(p, hub.symbol, QRectF(kCentre.x() - 19, y - 8, 38, 38), 19, qcolor(white(0.88)));
        y += 22 + 6;
        drawLine(p, qstr(hub.title), titleFont, qcolor(GlassTokens::textPrimary),
                 {kCentre.x(), y + titleHeight / 2}, width);
        y += titleHeight + 6;
        const KeycapLabel keycap{qstr(hub.detail), 11.5};
        const QSizeF capSize = keycap.size(p.device());
        keycap.paint(
            p, {kCentre.x() - capSize.width() / 2, y + (keycapHeight - capSize.height()) / 2});
        break;
    }
    case HubContent::Kind::workspaceSummary: {
        const QFont nameFont = font(p, 13, QFont::DemiBold);
        const QFont hintFont = font(p, 10.5, QFont::Medium);
        const double nameH = QFontMetricsF(nameFont, p.device()).height();
        const double hintH = QFontMetricsF(hintFont, p.device()).height();
        const double total = 58 + 5 + nameH + 1 + hintH;
        double y = kCentre.y() - total / 2;
        MiniLayoutPreview{&*hub.group, {96, 58}, true, true}.paint(p, {kCentre.x() - 48, y}, icons);
        y += 58 + 5;
        drawLine(p, qstr(hub.title), nameFont, Qt::white, {kCentre.x(), y + nameH / 2}, width, 0.8);
        y += nameH + 1;
        drawLine(p, qstr(hub.detail), hintFont, qcolor(GlassTokens::textSecondary),
                 {kCentre.x(), y + hintH / 2}, width);
        break;
    }
    case HubContent::Kind::actionSummary: {
        const QColor c = statusQColor(hub.color);
        const QFont titleFont = font(p, 13, QFont::DemiBold);
        const QFont subFont = font(p, 10.5, QFont::Medium);
        const double titleH = QFontMetricsF(titleFont, p.device()).height();
        const QString subtitle = qstr(hub.detail);
        const double subH = wrappedHeight(p, subtitle, subFont, width);
        const double total = 30 + 6 + titleH + 2 + subH;
        double y = kCentre.y() - total / 2;
        drawGlowingSymbol(p, hub.symbol, {kCentre.x(), y + 15}, 26, c, withAlpha(c, 0.55), 7);
        y += 30 + 6;
        drawLine(p, qstr(hub.title), titleFont, Qt::white, {kCentre.x(), y + titleH / 2}, width,
                 0.84);
        y += titleH + 2;
        drawWrapped(p, subtitle, subFont, qcolor(white(0.76)),
                    QRectF(kCentre.x() - width / 2, y, width, subH));
        break;
    }
    }
}

// ---- Cue pill and drop banner

struct Run {
    QString text;
    QFont font;
    QColor color;
    bool symbol = false;
    std::string symbolName = {};
};

// A row of texts on a glass capsule, centred on centre.
void paintCapsuleRow(QPainter& p, const std::vector<Run>& runs, QPointF centre, double height,
                     double padding, bool selected, double darkDepth, const Rgba& shadowColor,
                     double shadowRadius, double shadowY) {
    std::vector<double> widths;
    double total = 0;
    for (const auto& r : runs) {
        const double w = r.symbol ? r.font.pointSizeF() * 1.2
                                  : QFontMetricsF(r.font, p.device()).horizontalAdvance(r.text);
        widths.push_back(w);
        total += w;
    }
    total += 6 * double(runs.size() - 1) + 2 * padding;
    const QRectF box(centre.x() - total / 2, centre.y() - height / 2, total, height);
    drawShadow(p, capsule(box), shadowColor, shadowRadius, {0, shadowY});
    CrystalGlassSurface{GlassShape::capsuleIn(box), selected, darkDepth}.paint(p);
    double x = box.left() + padding;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const auto& r = runs[k];
        const QPointF at(x + widths[k] / 2, centre.y());
        if (r.symbol)
            drawSymbol(p, r.symbolName, QRectF(at.x() - 12, at.y() - 12, 24, 24), 12, r.color);
        else
            drawLine(p, r.text, r.font, r.color, at, widths[k] + 2);
        x += widths[k] + 6;
    }
}

void paintCuePill(QPainter& p, const WheelScene& s, QPointF centre) {
    const QColor secondary = qcolor(GlassTokens::textSecondary);
    const WheelRing other = otherRing(s.ring);
    paintCapsuleRow(
        p,
        {{qstr(cueDigits(int(s.slices.size()))), font(p, 11, QFont::DemiBold), secondary},
         {QStringLiteral("\u00B7"), font(p, 11, QFont::Normal), qcolor(GlassTokens::textTertiary)},
         {qstr(cueShortcutText(s.ring, s.mode)), font(p, 11, QFont::DemiBold), secondary},
         {qstr(ringTitle(other)), font(p, 11, QFont::Medium), secondary}},
        centre, 24, 12, false, 0.58, black(0.25), 8, 3);
}

void paintDropBanner(QPainter& p, int count, QPointF centre) {
    const QFont f = font(p, 12, QFont::Medium);
    paintCapsuleRow(p,
                    {{{}, f, Qt::white, true, "arrow.down.doc.fill"},
                     {qstr(dropBannerText(count)), f, Qt::white}},
                    centre, 32, 14, true, 0.6, black(0.32), 12, 4);
}

} // namespace

void WheelScene::settle() {
    const auto n = slices.size();
    push.assign(n, 0);
    opacity.assign(n, 1);
    for (std::size_t i = 0; i < n; ++i) {
        const auto pose = sectorPose(int(i), int(n), style, hovered);
        push[i] = pose.push;
        opacity[i] = pose.opacity;
    }
}

namespace {

QString styleKey(const WheelScene& s) {
    return s.style == WheelVisualStyle::liquidOptic ? QStringLiteral("L") : QStringLiteral("H");
}

// Where each layer lies in the stage's frame (the 500-point square), before a sector's push.
const QRectF kHubBounds(kCentre.x() - 110, kCentre.y() - 110, 220, 230);
const QRectF kAimBounds(kCentre.x() + 60, kCentre.y() - 45, 50, 90);
// All the stage's layers paint within this, pushed and hovered alike.
const QRectF kStageBounds(-4, -4, 508, 508);

QRectF surfaceBounds(const WheelScene& s, int i) {
    const int n = int(s.slices.size());
    const auto pose = sectorPose(i, n, s.style, s.hovered);
    // Asked on every frame for every sector: the wedge's outline is made once per pose.
    static thread_local QHash<quint64, QRectF> known;
    const quint64 key = quint64(s.style == WheelVisualStyle::liquidOptic) |
                        quint64(pose.hovered) << 1 | quint64(i & 0xffff) << 2 |
                        quint64(n & 0xffff) << 18;
    if (auto it = known.constFind(key); it != known.constEnd()) return *it;
    const QRectF bounds =
        sectorWedge(pose, sectorStyle(s.style)).boundingRect().adjusted(-28, -28, 28, 28);
    if (known.size() > 512) known.clear();
    known.insert(key, bounds);
    return bounds;
}

QRectF contentBounds(const WheelScene& s, int i) {
    const int n = int(s.slices.size());
    const auto pose = sectorPose(i, n, s.style, s.hovered);
    const QPointF label = kCentre + qpoint(labelOffset(s.slices[std::size_t(i)], i, n));
    const QPointF badge = kCentre + QPointF(pose.direction.x, pose.direction.y) * 104;
    return QRectF(label.x() - 70, label.y() - 64, 140, 128)
        .united(QRectF(badge.x() - 14, badge.y() - 12, 28, 24));
}

QPointF pushOffset(const WheelScene& s, int i) {
    const auto pose = sectorPose(i, int(s.slices.size()), s.style, s.hovered);
    const double push = s.push[std::size_t(i)];
    return {pose.direction.x * push, pose.direction.y * push};
}

// A slice's layer: its kind, the style, its place in the ring, whether hovered, and what it shows.
QString sliceLayerKey(const char* kind, const WheelScene& s, int i, const QString& shown) {
    const int n = int(s.slices.size());
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(QLatin1String(kind), styleKey(s))
        .arg(n)
        .arg(i)
        .arg(sectorPose(i, n, s.style, s.hovered).hovered)
        .arg(shown);
}

QString surfaceKey(const WheelScene& s, int i) {
    return sliceLayerKey("surface", s, i, qstr(s.slices[std::size_t(i)].accentHex));
}

QString contentKey(const WheelScene& s, int i) {
    return sliceLayerKey("content", s, i, sliceKey(s.slices[std::size_t(i)]));
}

QString hubKey(const WheelScene& s) {
    const QString what = s.hovered
                             ? sliceKey(s.slices[std::size_t(*s.hovered)])
                             : QStringLiteral("ring%1|%2").arg(int(s.ring)).arg(int(s.mode));
    return QStringLiteral("hub|%1|%2").arg(styleKey(s), what);
}

// A sector's layer, placed with its push and drawn at its opacity.
void placeSector(QPainter& p, const WheelScene& s, int i, const QString& key, const QRectF& bounds,
                 const std::function<void(QPainter&)>& paint) {
    p.save();
    p.translate(pushOffset(s, i));
    p.setOpacity(p.opacity() * s.opacity[std::size_t(i)]);
    drawSprite(p, key, bounds, paint);
    p.restore();
}

void placeSurface(QPainter& p, const WheelScene& s, int i) {
    const QRectF bounds = surfaceBounds(s, i);
    if (outsideClip(p, bounds.translated(pushOffset(s, i)))) return;
    placeSector(p, s, i, surfaceKey(s, i), bounds,
                [&](QPainter& q) { paintSectorSurface(q, s, i); });
}

void placeContent(QPainter& p, const WheelScene& s, int i, const AppIconSource& icons) {
    const QRectF bounds = contentBounds(s, i);
    if (outsideClip(p, bounds.translated(pushOffset(s, i)))) return;
    placeSector(p, s, i, contentKey(s, i), bounds,
                [&](QPainter& q) { paintSectorContent(q, s, i, icons); });
}

void placeHub(QPainter& p, const WheelScene& s, const AppIconSource& icons) {
    if (outsideClip(p, kHubBounds)) return;
    drawSprite(p, hubKey(s), kHubBounds, [&](QPainter& q) { paintHub(q, s, icons); });
}

// Whether a point of the painter's frame lies on a whole device pixel: an image composed from
// layers placed from there lands them on the pixels they take on the canvas.
bool onWholeDevicePixels(const QPainter& p, QPointF at) {
    const QPointF device = p.deviceTransform().map(at);
    return device.x() == std::round(device.x()) && device.y() == std::round(device.y());
}

QString compassKey(int sliceCount) {
    return QStringLiteral("compass|%1").arg(sliceCount);
}

// The compass's layer, in the stage's frame.
void paintCompass(QPainter& p, int sliceCount, const QString& key) {
    drawSprite(p, key, QRectF(15, 15, 470, 470),
               [&](QPainter& q) { paintCompass(q, sliceCount); });
}

// The compass (unless asked not to) and the sectors' surfaces, in the stage's frame at the
// painter's opacity.
void paintStageUnder(QPainter& p, const WheelScene& s, bool compass = true) {
    const int n = int(s.slices.size());
    if (compass && s.style == WheelVisualStyle::tacticalHUD) paintCompass(p, n, compassKey(n));
    p.save();
    p.setOpacity(p.opacity() * s.ringFade);
    for (int i = 0; i < n; ++i)
        if (!s.hovered || *s.hovered != i) placeSurface(p, s, i);
    if (s.hovered) placeSurface(p, s, *s.hovered);
    p.restore();
}

// The sectors' labels and the hub above the aim.
void paintStageOver(QPainter& p, const WheelScene& s, const AppIconSource& icons) {
    const int n = int(s.slices.size());
    p.save();
    p.setOpacity(p.opacity() * s.ringFade);
    for (int i = 0; i < n; ++i)
        placeContent(p, s, i, icons);
    p.restore();
    placeHub(p, s, icons);
}

// Every sector at its resting push and opacity, the ring faded in.
bool posesAtRest(const WheelScene& s) {
    if (s.ringFade != 1) return false;
    const int n = int(s.slices.size());
    for (int i = 0; i < n; ++i) {
        const auto pose = sectorPose(i, n, s.style, s.hovered);
        if (s.push[std::size_t(i)] != pose.push || s.opacity[std::size_t(i)] != pose.opacity)
            return false;
    }
    return true;
}

const StageImage& restingStage(QPainter& p, const WheelScene& s, const AppIconSource& icons) {
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    QString key = styleKey(s) + QLatin1Char('|') + hubKey(s) + ratioSuffix(ratio);
    for (int i = 0; i < int(s.slices.size()); ++i)
        key += QLatin1Char('|') + surfaceKey(s, i) + QLatin1Char('|') + contentKey(s, i);
    auto& stage = caches().stage;
    if (stage.key != key || stage.image.isNull()) {
        // The image held before (another ring's, say), cleared, where it has the size: a fresh
        // one at ratio 2 is 4 MB of new pages, whose first touches cost more than the composing.
        QImage image = std::move(stage.image);
        stage = {};
        const QSize pixels(int(std::ceil(kStageBounds.width() * ratio)),
                           int(std::ceil(kStageBounds.height() * ratio)));
        if (image.isNull() || image.devicePixelRatio() != ratio || image.size() != pixels ||
            !image.isDetached())
            image = kitImage(kStageBounds.size(), ratio);
        else
            image.fill(Qt::transparent);
        {
            QPainter q(&image);
            q.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                             QPainter::SmoothPixmapTransform);
            q.translate(-kStageBounds.topLeft());
            paintStageUnder(q, s);
            paintStageOver(q, s, icons);
        }
        PaintedRows rows = paintedRows(image);
        stage = {key, std::move(image), std::move(rows)};
    }
    return stage;
}

// Clears the painter's clip but for the device rectangles given, in bands of rows few enough
// that Qt fills them on this thread.
void clearRest(QPainter& p, const std::vector<QRect>& copied) {
    const QTransform d = p.deviceTransform();
    QRegion rest(d.mapRect(p.clipBoundingRect()).toAlignedRect());
    for (const QRect& r : copied)
        rest -= r;
    if (rest.isEmpty()) return;
    p.save();
    p.setWorldTransform(d.inverted() * p.worldTransform());
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setOpacity(1);
    p.setRenderHint(QPainter::Antialiasing, false);
    constexpr int band = 64;
    for (const QRect& r : rest)
        for (int y = r.top(); y <= r.bottom(); y += band)
            p.fillRect(QRect(r.left(), y, r.width(), std::min(band, r.bottom() + 1 - y)),
                       Qt::transparent);
    p.restore();
}

QRectF aimArea(const WheelScene& s) {
    if (!s.aimAngle) return {};
    QTransform turn;
    turn.translate(kCentre.x(), kCentre.y());
    turn.rotate(*s.aimAngle * 180 / kPi);
    turn.translate(-kCentre.x(), -kCentre.y());
    return turn.mapRect(kAimBounds);
}

} // namespace

void paintWheel(QPainter& p, const WheelScene& s, const AppIconSource& icons) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto layout = canvasLayout(s.canvas);
    const QPointF c = qpoint(layout.centre);
    const double shown = std::clamp(s.presented, 0.0, 1.0);
    const auto outer = std::exchange(
        noting, !s.hovered && !s.aimAngle && posesAtRest(s) ? &caches().entrance : nullptr);
    // What the layers are painted at; the window fades them where it can.
    const double opacity = s.windowFades ? 1.0 : shown;

    // Grown to within half a device pixel of its rest at its edge, the stage is placed as at
    // rest: filtering the whole stage would move nothing that shows.
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const double grown = 0.91 + 0.09 * s.presented;
    const double scale = std::abs(grown - 1) * kStageBounds.width() / 2 * ratio < 0.5 ? 1 : grown;
    // The stage as one image while it grows in, and at rest as it opened; else layer by layer.
    const bool stageImage = posesAtRest(s) && !s.aimAngle && (scale != 1 || !s.hovered);
    // Layer by layer at rest on a clear canvas, at full opacity and with nothing between them,
    // the backdrop and the compass are copied in as one image: a hover's frames would blend
    // the compass's mostly clear square again on each.
    const bool underAsOne = s.presented > 0 && !stageImage && scale == 1 && s.clearBelow &&
                            opacity == 1 && s.dropCount == 0 &&
                            s.style == WheelVisualStyle::tacticalHUD &&
                            onWholeDevicePixels(p, c - QPointF(250, 250));
    const QRectF backdropBounds(c.x() - 250, c.y() - 250, 500, 500);
    auto paintBackdrop = [&](QPainter& q) {
        drawSprite(q, QStringLiteral("backdrop"), backdropBounds, [&](QPainter& r) {
            QRadialGradient backdrop(c, 250, c, 60);
            backdrop.setColorAt(0, qcolor(black(0.34)));
            backdrop.setColorAt(1, Qt::transparent);
            r.setPen(Qt::NoPen);
            r.setBrush(backdrop);
            r.drawEllipse(c, 250, 250);
        });
    };

    // Backdrop.
    std::vector<QRect> copied;
    if (shown > 0) {
        p.save();
        p.setOpacity(opacity);
        // The first layer: on a clear canvas, copied rather than blended.
        if (s.clearBelow) p.setCompositionMode(QPainter::CompositionMode_Source);
        const auto outerCopying = std::exchange(
            copying, s.clearsRest ? Copying{p.device(), &copied} : Copying{});
        if (underAsOne) {
            const int n = int(s.slices.size());
            const QString compass = compassKey(n);
            drawSprite(p, QStringLiteral("under|") + compass, backdropBounds, [&](QPainter& q) {
                paintBackdrop(q);
                q.translate(c - kCentre);
                paintCompass(q, n, compass);
                // Held in this image now: it is painted again where the compass is drawn alone.
                layerSprites().erase(compass, ratio);
            });
        } else {
            paintBackdrop(p);
        }
        copying = outerCopying;
        p.restore();
    }
    if (s.clearBelow && s.clearsRest) clearRest(p, copied);
    if (s.dropCount >= 1) {
        const QPointF at = qpoint(layout.bannerCentre);
        drawSprite(p, QStringLiteral("banner|%1").arg(s.dropCount),
                   QRectF(at.x() - 260, at.y() - 34, 520, 68),
                   [&](QPainter& q) { paintDropBanner(q, s.dropCount, at); });
    }

    // The stage: a 500-point square about the centre, scaled and faded in as it presents.
    if (s.presented > 0) {
        p.save();
        p.translate(c);
        p.scale(scale, scale);
        p.translate(-kCentre);
        p.setOpacity(opacity);
        if (stageImage && scale != 1) {
            // Growing in: the stage at rest, scaled as one image.
            const StageImage& stage = restingStage(p, s, icons);
            drawScaled(p, kStageBounds.topLeft(), stage.image, &stage.rows);
        } else if (stageImage) {
            // At rest as it opened: the same image, placed.
            const StageImage& stage = restingStage(p, s, icons);
            blitImage(p, kStageBounds.topLeft(), stage.image, &stage.rows);
        } else {
            paintStageUnder(p, s, !underAsOne);
            paintAim(p, s);
            paintStageOver(p, s, icons);
        }
        p.restore();
    }
    if (shown > 0) {
        p.save();
        p.setOpacity(opacity);
        const QPointF at = qpoint(layout.pillCentre);
        drawSprite(
            p,
            QStringLiteral("pill|%1|%2|%3").arg(int(s.ring)).arg(int(s.mode)).arg(s.slices.size()),
            QRectF(at.x() - 260, at.y() - 30, 520, 60),
            [&](QPainter& q) { paintCuePill(q, s, at); });
        p.restore();
    }
    p.restore();
    noting = outer;
}

QRegion wheelChangedRegion(const WheelScene& a, const WheelScene& b) {
    const QRect all = QRectF(0, 0, b.canvas.width, b.canvas.height).toAlignedRect();
    const std::size_t n = b.slices.size();
    if (a.canvas.width != b.canvas.width || a.canvas.height != b.canvas.height ||
        a.style != b.style || a.ring != b.ring || a.mode != b.mode || a.slices != b.slices ||
        a.dropCount != b.dropCount || a.ringFade != b.ringFade || a.push.size() != n ||
        b.push.size() != n || a.opacity.size() != n || b.opacity.size() != n ||
        a.windowFades != b.windowFades)
        return all;
    const QPointF c = qpoint(canvasLayout(b.canvas).centre);
    auto toCanvas = [c](double presented) {
        const double scale = 0.91 + 0.09 * presented;
        QTransform t;
        t.translate(c.x(), c.y());
        t.scale(scale, scale);
        t.translate(-kCentre.x(), -kCentre.y());
        return t;
    };
    // A point more on each side: layers are placed at the nearest whole device pixel.
    auto onCanvas = [&all](const QRectF& r) {
        return r.adjusted(-1, -1, 1, 1).toAlignedRect() & all;
    };
    if (a.presented != b.presented) {
        // Where the window fades, the backdrop and the pill stay as they are while the stage
        // grows: only the stage, as large as it was and as it is now, is painted again.
        if (!b.windowFades || a.presented <= 0 || b.presented <= 0) return all;
        return QRegion(onCanvas(toCanvas(a.presented).mapRect(kStageBounds))) |
               onCanvas(toCanvas(b.presented).mapRect(kStageBounds));
    }
    if (b.presented <= 0) return {};
    // Each moving part apart: one rectangle about everything that moved would repaint, clear
    // and send the still slices between them too.
    const QTransform t = toCanvas(b.presented);
    QRegion region;
    for (int i = 0; i < int(n); ++i) {
        const auto k = std::size_t(i);
        if ((a.hovered == i) != (b.hovered == i) || a.push[k] != b.push[k] ||
            a.opacity[k] != b.opacity[k]) {
            QRectF sector;
            for (const WheelScene* s : {&a, &b}) {
                const QPointF shift = pushOffset(*s, i);
                sector |=
                    surfaceBounds(*s, i).translated(shift) | contentBounds(*s, i).translated(shift);
            }
            region |= onCanvas(t.mapRect(sector));
        }
    }
    if (a.hovered != b.hovered) region |= onCanvas(t.mapRect(kHubBounds));
    if (a.aimAngle != b.aimAngle || (a.aimAngle && a.aimDistance != b.aimDistance))
        for (const QRectF& aim : {aimArea(a), aimArea(b)})
            if (!aim.isEmpty()) region |= onCanvas(t.mapRect(aim));
    return region;
}

void releaseWheelLayers() {
    wheelCaches() = {};
}

void trimWheelLayers() {
    auto& own = wheelCaches();
    own.layers.keepOnly(own.entrance);
    own.entrance.removeIf([&own](const QString& key) { return !own.layers.contains(key); });
    own.aim.clear();
}

struct PreparedWheelLayers {
    LayerCaches caches;
};

std::shared_ptr<PreparedWheelLayers> prepareWheelLayers(const std::vector<WheelScene>& scenes,
                                                        double ratio, const AppIconSource& icons) {
    auto prepared = std::make_shared<PreparedWheelLayers>();
    preparing = &prepared->caches;
    QImage canvas;
    for (const auto& scene : scenes) {
        const QSizeF size(scene.canvas.width, scene.canvas.height);
        if (canvas.isNull() || canvas.size() != (size * ratio).toSize())
            canvas = kitImage(size, ratio);
        QPainter p(&canvas);
        paintWheel(p, scene, icons);
        // The stage as it grows in, for the scene with nothing hovered.
        if (!scene.hovered) {
            p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                             QPainter::SmoothPixmapTransform);
            restingStage(p, scene, icons);
        }
    }
    preparing = nullptr;
    return prepared;
}

void adoptWheelLayers(std::shared_ptr<PreparedWheelLayers> prepared) {
    if (!prepared) return;
    auto& own = wheelCaches();
    own.layers.adopt(std::move(prepared->caches.layers));
    own.aim.adopt(std::move(prepared->caches.aim));
    own.entrance.unite(prepared->caches.entrance);
    // The stage kept is the one the wheel grows in with next: the ring it opens on.
    if (!prepared->caches.stage.image.isNull()) own.stage = std::move(prepared->caches.stage);
}

void paintWheelPrepared(QPainter& painter, const WheelScene& scene, PreparedWheelLayers& prepared,
                        const AppIconSource& icons) {
    const auto outer = std::exchange(preparing, &prepared.caches);
    paintWheel(painter, scene, icons);
    preparing = outer;
}

void paintWheelApart(QPainter& painter, const WheelScene& scene, const AppIconSource& icons) {
    LayerCaches own;
    const auto outer = std::exchange(preparing, &own);
    paintWheel(painter, scene, icons);
    preparing = outer;
}

// ---- The desktop ghost

namespace {

void paintGhostPane(QPainter& p, const WorkspaceGroup& group, const GhostPane& pane, Size total,
                    const AppIconSource& icons) {
    const auto& slot = group.slots[pane.slotIndex];
    const QColor tint = qcolor(GlassTokens::slotColor(std::size_t(pane.paletteIndex)));
    const QRectF r(pane.rect.x, pane.rect.y, pane.rect.width, pane.rect.height);
    const auto shape = GlassShape::roundedRect(r, 16);
    QLinearGradient fill(r.topLeft(), r.bottomRight());
    fill.setColorAt(0, withAlpha(tint, 0.14));
    fill.setColorAt(0.5, withAlpha(tint, 0.06));
    fill.setColorAt(1, qcolor(black(0.16)));
    p.fillPath(shape.path(), fill);
    QLinearGradient rim(r.topLeft(), r.bottomLeft());
    rim.setColorAt(0, withAlpha(tint, 0.85));
    rim.setColorAt(1, withAlpha(tint, 0.32));
    strokeInside(p, shape, 1.5, QBrush(rim));
    strokeInside(p, GlassShape::roundedRect(r.adjusted(2, 2, -2, -2), 14), 0.75,
                 qcolor(white(0.18)));

    // The label chip, in the corner toward the nearest screen edge.
    const QString label = QString::fromStdString(detailText(slot));
    const QString percent = QString::fromStdString(areaPercentText(slot));
    const QFont labelFont = font(p, 13.5, QFont::DemiBold);
    const QFont badgeFont = font(p, 12, QFont::DemiBold);
    const double labelW = QFontMetricsF(labelFont, p.device()).horizontalAdvance(label);
    const double badgeW = QFontMetricsF(badgeFont, p.device()).horizontalAdvance(percent) + 14;
    const double chipW = 11 + 8 + 9 + 26 + 9 + labelW + 9 + badgeW + 8;
    const QRectF area = r.adjusted(18, 18, -18, -18);
    const double x = pane.chipTrailing ? area.right() - chipW : area.left();
    const double y = pane.chipBottom ? area.bottom() - 42 : area.top();
    const QRectF chip(x, y, chipW, 42);
    // The chip is the same on every frame of a fade: painted once, then placed.
    const QString key = QStringLiteral("chip|%1|%2|%3|%4")
                            .arg(label, percent, QString::number(tint.rgba(), 16),
                                 qstr(slot.bundleID));
    p.save();
    p.setClipRect(r);
    p.translate(chip.topLeft());
    drawSprite(p, key, QRectF(-24, -24, chipW + 48, 42 + 52), [&](QPainter& q) {
        const QRectF box(0, 0, chipW, 42);
        drawShadow(q, capsule(box), black(0.32), 10, {0, 4});
        q.fillPath(capsule(box), qcolor(black(0.28)));
        CrystalGlassSurface{GlassShape::capsuleIn(box), false, 0.72}.paint(q);
        strokeInside(q, GlassShape::capsuleIn(box), 0.85, withAlpha(tint, 0.45));
        double cx = box.left() + 11;
        const double cy = box.center().y();
        const QRectF dot(cx, cy - 4, 8, 8);
        glow(q, ellipse(dot), rgba(tint, 0.65), 4);
        q.fillPath(ellipse(dot), tint);
        cx += 8 + 9;
        drawAppIcon(q, icons, slot.bundleID, QRectF(cx, cy - 13, 26, 26));
        cx += 26 + 9;
        drawLine(q, label, labelFont, Qt::white, {cx + labelW / 2, cy}, labelW + 2);
        cx += labelW + 9;
        const QRectF badge(cx, cy - 10, badgeW, 20);
        q.fillPath(capsule(badge), withAlpha(tint, 0.28));
        strokeInside(q, GlassShape::capsuleIn(badge), 0.75, withAlpha(tint, 0.45));
        drawLine(q, percent, badgeFont, qcolor(white(0.92)), badge.center(), badgeW);
    });
    p.restore();
    (void)total;
}

} // namespace

void paintGhost(QPainter& p, const WorkspaceGroup& group, Size screen, const AppIconSource& icons,
                const QRegion* only) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (const auto& pane : ghostPanes(group, screen)) {
        const QRect area = QRectF(pane.rect.x, pane.rect.y, pane.rect.width, pane.rect.height)
                               .toAlignedRect()
                               .adjusted(-1, -1, 1, 1);
        if (only && !only->intersects(area)) continue;
        paintGhostPane(p, group, pane, screen, icons);
    }
    p.restore();
}

// ---- The toast

namespace {
struct ToastMetrics {
    QFont title, subtitle;
    double textWidth = 0;
};
ToastMetrics toastMetrics(const ActionToastPayload& t, const QPaintDevice* device) {
    ToastMetrics m{kitFont(13, QFont::DemiBold, device), kitFont(11.5, QFont::Normal, device), 0};
    m.textWidth = QFontMetricsF(m.title, device).horizontalAdvance(qstr(t.title));
    if (!t.subtitle.empty())
        m.textWidth = std::max(
            m.textWidth, QFontMetricsF(m.subtitle, device).horizontalAdvance(qstr(t.subtitle)));
    return m;
}
} // namespace

QRectF toastCapsule(const ActionToastPayload& payload, const QPaintDevice* device) {
    const auto m = toastMetrics(payload, device);
    // 28 points on either side of the panel's 560 are the most the capsule may take.
    const double width = std::min(10 + 30 + 11 + std::ceil(m.textWidth) + 18, 560.0 - 56);
    // The 88-point block (14 above, 26 below the 48-point capsule) is centred in 96 points.
    return {(560 - width) / 2, (96 - 88) / 2.0 + 14, width, 48};
}

void paintToast(QPainter& p, const ActionToastPayload& t) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const auto m = toastMetrics(t, p.device());
    const QRectF box = toastCapsule(t, p.device());
    const QColor accent = qcolorFromHex(t.accentHex);
    drawShadow(p, capsule(box), black(0.38), 12, {0, 5});
    p.fillPath(capsule(box), qcolor(black(0.28)));
    CrystalGlassSurface{GlassShape::capsuleIn(box), false, 0.68}.paint(p);

    const QRectF symbolBox(box.left() + 10, box.center().y() - 15, 30, 30);
    p.fillPath(ellipse(symbolBox), withAlpha(accent, 0.16));
    drawSymbol(p, t.symbolName, symbolBox, 15, accent);

    const double textX = symbolBox.right() + 11;
    const double textW = box.right() - 18 - textX;
    QFontMetricsF tm(m.title, p.device());
    if (t.subtitle.empty()) {
        drawLine(p, qstr(t.title), m.title, Qt::white, {textX + textW / 2, box.center().y()},
                 textW);
        p.restore();
        return;
    }
    QFontMetricsF sm(m.subtitle, p.device());
    const double total = tm.height() + 1 + sm.height();
    const double top = box.center().y() - total / 2;
    p.setFont(m.title);
    p.setPen(Qt::white);
    p.drawText(QRectF(textX, top, textW, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(qstr(t.title), Qt::ElideRight, textW));
    p.setFont(m.subtitle);
    p.setPen(qcolor(GlassTokens::textSecondary));
    p.drawText(QRectF(textX, top + tm.height() + 1, textW, sm.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(qstr(t.subtitle), Qt::ElideRight, textW));
    p.restore();
}

} // namespace vantory
