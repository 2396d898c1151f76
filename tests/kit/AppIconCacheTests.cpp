#include "KitTestSupport.h"

#include "ui/AppIconCache.h"

#include <map>

using namespace vantory;

TEST(AppIconCache, LooksUpOncePerIdentifierAndKeepsMisses) {
    std::map<std::string, int> asked;
    bool installedLater = false;
    QImage red(10, 20, QImage::Format_ARGB32);
    red.fill(Qt::red);
    AppIconCache cache([&](const std::string& id) -> std::optional<QImage> {
        ++asked[id];
        if (id == "firefox" || (installedLater && id == "late")) return red;
        return std::nullopt;
    });
    const QImage& first = cache.icon("firefox");
    EXPECT_EQ(&cache.icon("firefox"), &first);
    EXPECT_EQ(asked["firefox"], 1);
    EXPECT_EQ(first.deviceIndependentSize(), QSizeF(64, 64));
    // Kept in proportion, centred: the middle is the icon, the sides are empty.
    EXPECT_EQ(first.pixelColor(64, 64), QColor(Qt::red));
    EXPECT_EQ(first.pixelColor(2, 64).alpha(), 0);

    const QImage generic = AppIconCache::genericApplicationIcon();
    EXPECT_EQ(cache.icon("late"), generic);
    installedLater = true;
    EXPECT_EQ(cache.icon("late"), generic); // the miss stays
    EXPECT_EQ(asked["late"], 1);

    EXPECT_EQ(cache.icon("Firefox"), generic); // another identifier: case counts
    EXPECT_EQ(asked["Firefox"], 1);
    EXPECT_EQ(cache.icon(""), generic);
    EXPECT_EQ(asked.count(""), 0u);
    kittest::render("app-icon-generic", QSizeF(64, 64),
                    [&](QPainter& p) { p.drawImage(QPointF(), generic); });
}
