#include "ui/AppIconCache.h"

#include "ui/GlassStyle.h"
#include "ui/Symbols.h"

#include <QFileInfo>
#include <QIcon>
#include <QPainter>

namespace vantory {

namespace {

QImage toIconSize(const QImage& image) {
    // Twice the points, so a HiDPI screen draws it sharp; the ratio keeps it 64 points.
    const int px = int(AppIconCache::iconSide * 2);
    QImage scaled = image.scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(px, px, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawImage((px - scaled.width()) / 2, (px - scaled.height()) / 2, scaled);
    p.end();
    out.setDevicePixelRatio(2);
    return out;
}

} // namespace

AppIconCache::AppIconCache(Lookup lookup) : lookup_(std::move(lookup)) {}

AppIconCache::Lookup AppIconCache::themeLookup(InstalledApplications& installed) {
    return [&installed](const std::string& bundleID) -> std::optional<QImage> {
        auto app = installed.application(bundleID);
        if (!app) return std::nullopt;
        const QString name = QString::fromStdString(app->icon);
        QIcon icon = QFileInfo(name).isAbsolute() ? QIcon(name) : QIcon::fromTheme(name);
        QImage image = icon.pixmap(int(iconSide * 2)).toImage();
        // An installed application without a usable icon still gets the generic one.
        return image.isNull() ? genericApplicationIcon() : image;
    };
}

const QImage& AppIconCache::icon(const std::string& bundleID) {
    if (auto it = cache_.find(bundleID); it != cache_.end()) return it->second;
    std::optional<QImage> found = bundleID.empty() || !lookup_ ? std::nullopt : lookup_(bundleID);
    QImage image = found && !found->isNull() ? toIconSize(*found) : genericApplicationIcon();
    return cache_.emplace(bundleID, std::move(image)).first->second;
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
