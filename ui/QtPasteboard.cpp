#include "ui/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

namespace vantory {

void QtPasteboard::setImage(std::shared_ptr<const std::vector<std::uint8_t>> png) {
    QImage image;
    if (png) image.loadFromData(png->data(), static_cast<int>(png->size()), "PNG");
    // An image that cannot be read still empties the clipboard, as a new copy would.
    QGuiApplication::clipboard()->setImage(image);
}

} // namespace vantory
