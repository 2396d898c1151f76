// The tray's mark, drawn when a tray asks for it, at the size and ratio it asks for.

#include "tests/ui/UiTestSupport.h"
#include "ui/QtTrayIcon.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <string>

namespace vantory {

TEST(TrayMark, FillsTheSizeAskedForAtEachRatioWithAPointOfAir) {
    testing::ensureApplication();
    const QIcon icon = QtTrayIcon::markIcon();
    for (double ratio : {1.0, 2.0})
        for (int side : {16, 24, 48}) {
            const std::string name =
                "tray-mark-" + std::to_string(side) + (ratio == 1 ? "" : "@2x");
            SCOPED_TRACE(name);
            // As an XEmbed tray paints it: into its window, at the window's ratio.
            QImage image(int(side * ratio), int(side * ratio), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter p(&image);
            icon.paint(&p, QRect(0, 0, side, side));
            p.end();
            testing::saveRender(image, name);
            // The corners stay clear; the tile's blue reaches to a point of the edge; the white
            // symbol stands at the centre.
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
            const QColor edge = image.pixelColor(int(1.5 * ratio), image.height() / 2);
            EXPECT_GT(edge.alpha(), 200);
            EXPECT_GT(edge.blue(), edge.red() + 80);
            const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
            EXPECT_GT(centre.red(), 200);
            // A pixmap asked for at a ratio has the device pixels of that ratio.
            const QPixmap pixmap = icon.pixmap(QSize(side, side), ratio);
            EXPECT_EQ(pixmap.size(), QSize(int(side * ratio), int(side * ratio)));
            EXPECT_EQ(pixmap.devicePixelRatio(), ratio);
        }
}

} // namespace vantory
