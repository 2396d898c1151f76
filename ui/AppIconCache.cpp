#include "ui/AppIconCache.h"

#include "ui/GlassStyle.h"
#include "ui/IconThemeLookup.h"
#include "ui/Symbols.h"

#include "port/RegularFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace vantory {

namespace {

// Larger than any icon a theme or an application ships.
constexpr std::size_t kMaximumIconBytes = 32 * 1024 * 1024;

// Fitted in proportion and centred in a square of pixels; ratio keeps its size in points.
QImage toIconSize(const QImage& image, int px, double ratio) {
    QImage scaled = image.scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(px, px, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawImage((px - scaled.width()) / 2, (px - scaled.height()) / 2, scaled);
    p.end();
    out.setDevicePixelRatio(ratio);
    return out;
}

} // namespace

AppIconCache::AppIconCache(Lookup lookup) : lookup_(std::move(lookup)) {}

AppIconCache::AppIconCache(std::function<std::optional<QImage>(const std::string&)> lookup)
    : lookup_([lookup = std::move(lookup)](const std::string& id, int) { return lookup(id); }) {}

AppIconCache::AppIconCache(Lookup lookup, Scheduler& scheduler)
    : lookup_(std::move(lookup)), scheduler_(&scheduler) {}

AppIconCache::Lookup AppIconCache::themeLookup(InstalledApplications& installed) {
    auto themes = IconThemeLookup::fromQt();
    return [&installed, themes](const std::string& bundleID, int pixels) -> std::optional<QImage> {
        auto app = installed.application(bundleID);
        if (!app) return std::nullopt;
        QImage image;
        if (auto file = themes->file(QString::fromStdString(app->icon), pixels)) {
            // Read through the one reader of others' files: a pipe or a device named as an icon
            // must not block this thread, nor a huge file fill memory.
            auto bytes = readRegularFile(file->toStdString(), kMaximumIconBytes);
            if (!bytes) return std::nullopt;
            QByteArray data = QByteArray::fromStdString(bytes.bytes);
            QBuffer buffer(&data);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, QFileInfo(*file).suffix().toLatin1());
            // Vector icons are drawn at the size asked rather than scaled from their own.
            if (reader.format() == "svg" || reader.format() == "svgz")
                reader.setScaledSize(reader.size().scaled(pixels, pixels, Qt::KeepAspectRatio));
            image = reader.read();
        }
        // An installed application without a usable icon gets the generic one, as a miss does.
        return image.isNull() ? std::nullopt : std::optional(image);
    };
}

const QImage& AppIconCache::icon(const std::string& bundleID, double side, double ratio) {
    const int pixels = std::max(1, int(std::lround(side * ratio)));
    const Key key{bundleID, pixels, int(std::lround(ratio * 100))};
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    if (bundleID.empty() || !lookup_)
        return cache_.emplace(key, genericApplicationIcon()).first->second;
    if (scheduler_) {
        // The placeholder until the real one arrives (or for good, on a miss).
        auto& placeholder = cache_.emplace(key, genericApplicationIcon()).first->second;
        load(key, pixels, ratio);
        return placeholder;
    }
    std::optional<QImage> found = lookup_(bundleID, pixels);
    QImage image =
        found && !found->isNull() ? toIconSize(*found, pixels, ratio) : genericApplicationIcon();
    return cache_.emplace(key, std::move(image)).first->second;
}

void AppIconCache::load(const Key& key, int pixels, double ratio) {
    runInBackground(
        *scheduler_,
        [lookup = lookup_, id = std::get<0>(key), pixels, ratio]() -> std::optional<QImage> {
            auto found = lookup(id, pixels);
            if (!found || found->isNull()) return std::nullopt;
            return toIconSize(*found, pixels, ratio);
        },
        [this, key, generation = generation_,
         alive = std::weak_ptr<bool>(alive_)](std::optional<QImage> image) {
            if (!alive.lock() || generation != generation_ || !image) return;
            if (auto it = cache_.find(key); it != cache_.end()) it->second = std::move(*image);
            arrived_.forEach([](const auto& listener) { listener(); });
        });
}

Subscription AppIconCache::onIconArrived(std::function<void()> listener) {
    return arrived_.add(std::move(listener));
}

void AppIconCache::clear() {
    cache_.clear();
    ++generation_;
}

QImage AppIconCache::genericApplicationIcon() {
    static const QImage generic = [] {
        QImage image = kitImage(QSizeF(iconSide, iconSide), 2);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QRectF box(6, 6, 52, 52);
        p.fillPath(continuousRoundedRect(box, 12), verticalGradient(box, grey(0.62), grey(0.42)));
        drawSymbol(p, "square.grid.2x2", box, 30, qcolor(white(0.92)));
        return image;
    }();
    return generic;
}

} // namespace vantory
