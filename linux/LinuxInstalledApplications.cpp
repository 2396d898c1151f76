#include "linux/LinuxInstalledApplications.h"

namespace vantory {

namespace {
InstalledApplication fromEntry(const DesktopEntry& e) {
    return {e.bundleID, e.name, e.icon};
}
} // namespace

LinuxInstalledApplications::LinuxInstalledApplications(
    std::vector<std::filesystem::path> directories)
    : directories_(std::move(directories)) {}

DesktopEntryIndex LinuxInstalledApplications::index() const {
    // Read afresh on every call: entries come and go as packages are installed.
    return directories_.empty() ? DesktopEntryIndex::system()
                                : DesktopEntryIndex::fromDirectories(directories_);
}

std::vector<InstalledApplication> LinuxInstalledApplications::installedApplications() {
    std::vector<InstalledApplication> apps;
    const auto entries = index();
    for (const auto& e : entries.entries())
        if (!e.noDisplay) apps.push_back(fromEntry(e));
    return apps;
}

std::optional<InstalledApplication>
LinuxInstalledApplications::application(std::string_view bundleID) {
    const auto entries = index();
    for (const auto& e : entries.entries())
        if (e.bundleID == bundleID) return fromEntry(e);
    return std::nullopt;
}

} // namespace vantory
