#include "ui/KitFonts.h"

#include "port/Scheduler.h"
#include "ui/AppIconCache.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QResource>

#include <functional>

namespace vantory {

bool loadBundledFonts() {
    const QResource symbols(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
    if (!symbols.isValid() || symbols.compressionAlgorithm() != QResource::NoCompression)
        return false;
    // Raw data: Qt keeps the bytes where they are, for as long as the program runs.
    return QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
               reinterpret_cast<const char*>(symbols.data()), qsizetype(symbols.size()))) >= 0;
}

void prepareFontsAtStart(Scheduler& scheduler) {
    scheduler.background([&scheduler] {
        QFontDatabase::families();
        // Idle work, not this posted call: it may come right behind the launch's own turn,
        // before the loop has drawn breath.
        return std::function<void()>([&scheduler] {
            scheduler.idle([&scheduler] {
                loadBundledFonts();
                scheduler.idle([] { AppIconCache::genericApplicationIcon(); });
            });
        });
    });
}

} // namespace vantory
