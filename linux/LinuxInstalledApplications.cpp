/*
 * Answers queries about installed applications from the entries the index holds at that moment,
 * copying the bundle id, name and icon out of each matching one. Nothing is cached here, so a
 * later call sees whatever the index has by then.
 */
#include "linux/LinuxInstalledApplications.h"

namespace vantory {

namespace {
InstalledApplication fromEntry(const DesktopEntry& e) {
    return {e.bundleID, e.name, e.icon};
}
} // namespace

LinuxInstalledApplications::LinuxInstalledApplications(std::shared_ptr<ApplicationIndex> index)
    : index_(std::move(index)) {}

LinuxInstalledApplications::LinuxInstalledApplications(
    const std::vector<std::filesystem::path>& directories)
    : index_(std::make_shared<ApplicationIndex>(DesktopEntryIndex::fromDirectories(directories))) {}

std::vector<InstalledApplication> LinuxInstalledApplications::installedApplications() {
    std::vector<InstalledApplication> apps;
    const auto entries = index_->current();
    for (const auto& e : entries->entries())
        if (!e.noDisplay) apps.push_back(fromEntry(e));
    return apps;
}

std::optional<InstalledApplication>
LinuxInstalledApplications::application(std::string_view bundleID) {
    const auto entries = index_->current();
    // Entries hidden from menus are found here too, though the list above leaves them out. With
    // duplicate bundle ids the first one wins.
    for (const auto& e : entries->entries())
        if (e.bundleID == bundleID) return fromEntry(e);
    return std::nullopt;
}

Subscription LinuxInstalledApplications::onChange(std::function<void()> listener) {
    return index_->onChange(std::move(listener));
}

} // namespace vantory
