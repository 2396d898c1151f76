#include "ui/QtImageCodec.h"

#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace vantory {

bool QtImageCodec::writeJpeg(const std::filesystem::path& source,
                             const std::filesystem::path& destination, int quality) {
    QImageReader reader(QString::fromStdString(source.string()));
    reader.setDecideFormatFromContent(true);
    // Phone photos store their rotation as a tag; the pixels must be turned before the tag goes.
    reader.setAutoTransform(true);
    const QImage decoded = reader.read();
    if (decoded.isNull()) return false;
    // Drawn afresh: transparency becomes white, and no text or colour tag of the source follows.
    QImage flat(decoded.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, decoded);
    }
    const QString target = QString::fromStdString(destination.string());
    QImageWriter writer(target, "jpeg");
    writer.setQuality(quality);
    if (writer.write(flat)) return true;
    std::error_code ec;
    std::filesystem::remove(destination, ec);
    return false;
}

} // namespace vantory
