#pragma once

// Application icons by bundle identifier, 64 x 64 points, looked up once per identifier for
// the life of the cache: a miss is kept too (the generic application icon), so views may ask on
// every repaint. Identifiers are compared exactly.

#include "port/InstalledApplications.h"

#include <QImage>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace vantory {

class AppIconCache {
public:
    // The application's icon, or none when no application has that identifier.
    using Lookup = std::function<std::optional<QImage>(const std::string& bundleID)>;

    explicit AppIconCache(Lookup lookup);
    // Icons of installed applications from the icon theme (or the file their entry names).
    static Lookup themeLookup(InstalledApplications& installed);

    const QImage& icon(const std::string& bundleID);
    // Drawn by the kit, so it exists with any icon theme or none.
    static QImage genericApplicationIcon();

    static constexpr double iconSide = 64;

private:
    Lookup lookup_;
    std::unordered_map<std::string, QImage> cache_;
};

} // namespace vantory
