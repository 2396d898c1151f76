/*
 * Builds both application lists the same way: entries from the port pass a filter and a set of
 * bundle identifiers already taken, and the survivors go through one shared sort. A missing name
 * is replaced by the bundle identifier before the sort, so the identifier then also decides the
 * place in the list.
 */
#include "app/AppCatalog.h"

#include "core/Text.h"

#include <algorithm>
#include <set>

namespace vantory::AppCatalog {

void sortByName(std::vector<CatalogApp>& apps) {
    std::vector<std::pair<std::string, CatalogApp>> keyed;
    keyed.reserve(apps.size());
    // std::move is only a cast here: the app is moved inside emplace_back, after its folded key
    // was made from a.name.
    for (auto& a : apps)
        keyed.emplace_back(text::caseFolded(a.name), std::move(a));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    apps.clear();
    for (auto& k : keyed)
        apps.push_back(std::move(k.second));
}

std::vector<CatalogApp> runningApps(Applications& applications) {
    const auto own = applications.ownBundleID();
    std::set<std::string> taken;
    std::vector<CatalogApp> apps;
    for (const auto& app : applications.runningApplications()) {
        if (app.activationPolicy != ActivationPolicy::regular || !app.bundleID) continue;
        if (own && *app.bundleID == *own) continue;
        // insert reports false for an identifier seen before, so a second instance of an
        // application is dropped.
        if (!taken.insert(*app.bundleID).second) continue;
        apps.push_back({*app.bundleID, app.localizedName.value_or(*app.bundleID)});
    }
    sortByName(apps);
    return apps;
}

std::vector<CatalogApp> installedApps(InstalledApplications& installed) {
    std::set<std::string> taken;
    std::vector<CatalogApp> apps;
    for (const auto& app : installed.installedApplications()) {
        if (app.bundleID.empty() || !taken.insert(app.bundleID).second) continue;
        apps.push_back({app.bundleID, app.name.empty() ? app.bundleID : app.name});
    }
    sortByName(apps);
    return apps;
}

} // namespace vantory::AppCatalog
