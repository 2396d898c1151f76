#pragma once

// The two lists of applications the settings window offers for a slot: those running now and
// those installed. Each holds every bundle identifier once (the first found wins) and is sorted
// by name, ignoring case, with equal names kept in the order found.

#include "port/Applications.h"
#include "port/InstalledApplications.h"

#include <string>
#include <vector>

namespace vantory {

struct CatalogApp {
    std::string bundleID;
    std::string name;
    friend bool operator==(const CatalogApp&, const CatalogApp&) = default;
};

namespace AppCatalog {
// Ordinary applications only (not accessories or background ones), without this program.
std::vector<CatalogApp> runningApps(Applications& applications);
std::vector<CatalogApp> installedApps(InstalledApplications& installed);
// Stable, case-insensitive by name.
void sortByName(std::vector<CatalogApp>& apps);
} // namespace AppCatalog

} // namespace vantory
