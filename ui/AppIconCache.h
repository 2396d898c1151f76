#pragma once

// Application icons by bundle identifier, cached by (identifier, size, ratio) for the life of
// the cache: a miss is kept too (the generic application icon), so views may ask on every
// repaint. With a scheduler, icons are found, loaded and scaled off the main thread: an icon not
// loaded yet paints as the generic one at once, and the real one replaces it when it arrives.
// Identifiers are compared exactly.

#include "port/HandlerList.h"
#include "port/InstalledApplications.h"
#include "port/Scheduler.h"
#include "port/Subscription.h"

#include <QImage>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

namespace vantory {

class AppIconCache {
public:
    // The application's icon at about pixels wide, or none when no application has that
    // identifier. Runs off the main thread when the cache has a scheduler.
    using Lookup = std::function<std::optional<QImage>(const std::string& bundleID, int pixels)>;

    // Looks up on the main thread, as asked.
    explicit AppIconCache(Lookup lookup);
    explicit AppIconCache(std::function<std::optional<QImage>(const std::string&)> lookup);
    // Looks up in the background.
    AppIconCache(Lookup lookup, Scheduler& scheduler);
    // Icons of installed applications from the icon theme (or the file their entry names); safe
    // to run on any thread.
    static Lookup themeLookup(InstalledApplications& installed);

    // side in points, drawn at ratio device pixels per point.
    const QImage& icon(const std::string& bundleID, double side = iconSide, double ratio = 2);
    // Called on the main queue when an icon loaded in the background arrived.
    Subscription onIconArrived(std::function<void()> listener);
    // Forgets every icon and miss (the installed applications changed).
    void clear();
    // Drawn by the kit, so it exists with any icon theme or none.
    static QImage genericApplicationIcon();

    static constexpr double iconSide = 64;

private:
    using Key = std::tuple<std::string, int, int>; // identifier, side in pixels, ratio x 100
    void load(const Key& key, int pixels, double ratio);

    Lookup lookup_;
    Scheduler* scheduler_ = nullptr;
    std::map<Key, QImage> cache_;
    int generation_ = 0;
    HandlerList<std::function<void()>> arrived_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vantory
