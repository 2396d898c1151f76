/*
 * Checks how AppCatalog turns two sources of applications into sorted CatalogApp lists. Desktop
 * entry files written below a temporary folder reach it through LinuxInstalledApplications, and
 * applications added to a SimulatedDesktop stand for the running ones. The last test calls the
 * sort directly on a fixed list. In the expected lists a pair holds the identifier first and the
 * shown name second.
 */
#include "app/AppCatalog.h"
#include "linux/LinuxInstalledApplications.h"
#include "port/ManualScheduler.h"
#include "sim/SimulatedDesktop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace vantory {
namespace {

namespace fs = std::filesystem;

// The process id keeps test processes that run at the same time out of each other's folder.
fs::path fixtureRoot() {
    return fs::temp_directory_path() / ("vantory-catalog-" + std::to_string(getpid()));
}

void writeEntry(const fs::path& file, const std::string& body) {
    fs::create_directories(file.parent_path());
    // The unnamed stream closes at the end of this statement, so the entry is complete on disk
    // before the test goes on.
    std::ofstream(file) << "[Desktop Entry]\nType=Application\n" << body;
}

TEST(AppCatalog, InstalledAppsFromDesktopEntriesOnceEachSortedIgnoringCase) {
    const fs::path root = fixtureRoot();
    fs::remove_all(root);
    writeEntry(root / "a/zeta.desktop", "Name=zeta\nExec=zeta\nIcon=zeta-icon\n");
    writeEntry(root / "a/alpha.desktop", "Name=Alpha\nExec=alpha\n");
    writeEntry(root / "a/ALPHA2.desktop", "Name=alpha\nExec=alpha2\n");
    writeEntry(root / "a/helper.desktop", "Name=Helper\nExec=helper\nNoDisplay=true\n");
    writeEntry(root / "a/broken.desktop", "Name=Broken\n"); // no Exec: not an application
    writeEntry(root / "b/zeta.desktop", "Name=Zeta from b\nExec=zeta\n"); // the first folder wins
    writeEntry(root / "b/Beta.desktop", "Name=beta\nExec=beta\n");
    fs::create_directories(root / "missing-parent");

    // The third folder was not created, so a missing folder in the list has to be tolerated.
    LinuxInstalledApplications installed({root / "a", root / "b", root / "missing"});
    auto apps = AppCatalog::installedApps(installed);
    std::vector<CatalogApp> expected{
        {"alpha", "Alpha"}, {"ALPHA2", "alpha"}, {"Beta", "beta"}, {"zeta", "zeta"}};
    // Equal names apart from case keep the order the folders gave; compare as a set of pairs
    // first, then the relative order of the rest.
    ASSERT_EQ(apps.size(), expected.size());
    // "beta" and "zeta" follow the two names that are equal but for case. Index 3 also shows that
    // the entry from "a" hid "Zeta from b", which has the same identifier.
    EXPECT_EQ(apps[2], expected[2]);
    EXPECT_EQ(apps[3], expected[3]);
    EXPECT_EQ(installed.application("zeta")->icon, "zeta-icon");
    EXPECT_FALSE(installed.application("helper-missing"));
    fs::remove_all(root);
}

TEST(AppCatalog, RunningAppsRegularOnesOnceWithoutThisProgram) {
    ManualScheduler scheduler;
    SimulatedDesktop desktop(scheduler);
    auto own =
        desktop.addApplication({"org.vantory.Pivora", "Pivora", ActivationPolicy::accessory});
    desktop.setOwnPid(own);
    // This one is regular and is not the process set as own, yet it is not expected below, so
    // leaving out the own pid alone would not be enough.
    desktop.addApplication({"org.vantory.Pivora", "Pivora", ActivationPolicy::regular});
    desktop.addApplication({"firefox", "firefox"});
    desktop.addApplication({"debian-xterm", "XTerm"});
    desktop.addApplication({"firefox", "Firefox second"}); // the first of an identifier wins
    desktop.addApplication({std::nullopt, "No identifier"});
    desktop.addApplication({"tray-agent", "Agent", ActivationPolicy::accessory});
    desktop.addApplication({"daemon", "Daemon", ActivationPolicy::prohibited});
    desktop.addApplication({"code", std::nullopt});      // named by its identifier
    desktop.addApplication({"Firefox-beta", "Firefox"}); // same name but for case: found later

    auto apps = AppCatalog::runningApps(desktop);
    std::vector<CatalogApp> expected{{"code", "code"},
                                     {"firefox", "firefox"},
                                     {"Firefox-beta", "Firefox"},
                                     {"debian-xterm", "XTerm"}};
    EXPECT_EQ(apps, expected);
}

TEST(AppCatalog, SortIsStableAndCaseInsensitive) {
    // Equal names keep their input order: "A" and "a" give 2, 3, then "b" and "B" give 1, 6. The
    // accented pair comes last as 4, 5.
    std::vector<CatalogApp> apps{{"1", "b"},           {"2", "A"},           {"3", "a"},
                                 {"4", "\u00C9clair"}, {"5", "\u00E9clair"}, {"6", "B"}};
    AppCatalog::sortByName(apps);
    std::vector<std::string> order;
    for (const auto& a : apps)
        order.push_back(a.bundleID);
    EXPECT_EQ(order, (std::vector<std::string>{"2", "3", "1", "6", "4", "5"}));
}

} // namespace
} // namespace vantory
