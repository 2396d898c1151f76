#pragma once

// Installed applications from desktop entries: those shown in menus, in the order of the
// applications folders, as the shared index last read them.

#include "linux/ApplicationIndex.h"
#include "port/InstalledApplications.h"

#include <memory>

namespace vantory {

class LinuxInstalledApplications final : public InstalledApplications {
public:
    explicit LinuxInstalledApplications(std::shared_ptr<ApplicationIndex> index);
    // The entries of these folders, read once now.
    explicit LinuxInstalledApplications(const std::vector<std::filesystem::path>& directories);

    std::vector<InstalledApplication> installedApplications() override;
    std::optional<InstalledApplication> application(std::string_view bundleID) override;
    Subscription onChange(std::function<void()> listener) override;

private:
    std::shared_ptr<ApplicationIndex> index_;
};

} // namespace vantory
