/*
 * Converts between the kit's points, Qt's logical pixels and the desktop's bottom-left device
 * pixels. The rectangle conversions take a fresh snapshot of the screens on each call, pick the
 * screen that holds a reference point, and scale about that screen's origin. The vertical flip
 * uses the primary screen's device height, whichever screen was picked.
 */
#include "ui/KitUnits.h"

#include <QGuiApplication>
#include <QPaintDevice>
#include <QScreen>

#include <cmath>
#include <vector>

namespace vantory {

QFont deviceFont(const char* family, double points, const QPaintDevice* device) {
    QFont font(QString::fromLatin1(family));
    double dpi = device ? device->logicalDpiY() : 96.0;
    // At 96 dpi, 12 points become 9 of Qt's, which are 12 pixels again; a device that reports no
    // resolution is treated as 96 dpi too.
    if (dpi <= 0) dpi = 96.0;
    // Qt's point is 1/72 inch of the device; ours is one logical pixel.
    font.setPointSizeF(points * 72.0 / dpi);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont kitFont(double points, QFont::Weight weight, const QPaintDevice* device) {
    QFont font = deviceFont(kitFontFamily, points, device);
    font.setWeight(weight);
    return font;
}

QImage kitImage(QSizeF size, double devicePixelRatio) {
    // Rounded up so that a fractional edge is not cut off: 10.5 points at ratio 1.5 need 15.75
    // pixels and get 16.
    QImage image(static_cast<int>(std::ceil(size.width() * devicePixelRatio)),
                 static_cast<int>(std::ceil(size.height() * devicePixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds uninitialised pixels, so it must be cleared before anything is blended
    // onto it.
    image.fill(Qt::transparent);
    return image;
}

namespace {

struct ScreenSpace {
    QPointF origin; // shared by both spaces: Qt keeps a screen's top-left corner unscaled
    QSizeF logicalSize;
    double ratio = 1;
};

// Qt lists the primary screen first, and the callers rely on front() being it. Empty without an
// application object.
std::vector<ScreenSpace> screenSpaces() {
    std::vector<ScreenSpace> spaces;
    if (!qGuiApp) return spaces;
    for (auto* screen : QGuiApplication::screens())
        spaces.push_back(
            {screen->geometry().topLeft(), screen->geometry().size(), screen->devicePixelRatio()});
    return spaces;
}

// The height of the primary screen in device pixels: the flip between the two spaces.
double primaryDeviceHeight(const std::vector<ScreenSpace>& spaces) {
    return spaces.empty() ? 0 : spaces.front().logicalSize.height() * spaces.front().ratio;
}

} // namespace

// With a primary screen 1080 logical pixels high at ratio 2, the flip height is 2160. A rectangle
// at y 100 with height 200 has its top at 2160 - 300 = 1860, which is 930 logical. The top-left
// corner alone chooses the screen; outside all screens the primary ratio applies about (0, 0).
QRectF deviceToLogical(const Rect& r) {
    auto spaces = screenSpaces();
    Rect s = r.standardized();
    QPointF topLeft(s.x, primaryDeviceHeight(spaces) - s.maxY());
    for (const auto& space : spaces) {
        QRectF device(space.origin, space.logicalSize * space.ratio);
        if (device.contains(topLeft)) {
            QPointF p = space.origin + (topLeft - space.origin) / space.ratio;
            return {p, QSizeF(s.w(), s.h()) / space.ratio};
        }
    }
    double ratio = spaces.empty() ? 1 : spaces.front().ratio;
    return {topLeft / ratio, QSizeF(s.w(), s.h()) / ratio};
}

Rect logicalToDevice(const QRectF& logical) {
    auto spaces = screenSpaces();
    double ratio = spaces.empty() ? 1 : spaces.front().ratio;
    QPointF origin;
    for (const auto& space : spaces)
        if (QRectF(space.origin, space.logicalSize).contains(logical.topLeft())) {
            ratio = space.ratio;
            origin = space.origin;
            break;
        }
    QPointF topLeft = origin + (logical.topLeft() - origin) * ratio;
    QSizeF size = logical.size() * ratio;
    // The inverse flip: a logical top of 930 and height of 100 at ratio 2 give 2160 - 1860 - 200 =
    // 100, the bottom edge.
    return {topLeft.x(), primaryDeviceHeight(spaces) - topLeft.y() - size.height(), size.width(),
            size.height()};
}

// Goes by the centre, where deviceToLogical goes by the corner, so a rectangle across two screens
// can get a different ratio from each.
double deviceRatioAt(const Rect& r) {
    auto spaces = screenSpaces();
    if (spaces.empty()) return 1;
    const Rect s = r.standardized();
    const QPointF centre(s.midX(), primaryDeviceHeight(spaces) - s.midY());
    for (const auto& space : spaces)
        if (QRectF(space.origin, space.logicalSize * space.ratio).contains(centre))
            return space.ratio;
    return spaces.front().ratio;
}

} // namespace vantory
