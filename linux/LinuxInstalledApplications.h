#pragma once

// Installed applications from desktop entries: those shown in menus, in the order of the
// applications folders.

#include "linux/DesktopEntries.h"
#include "port/InstalledApplications.h"

namespace vantory {

class LinuxInstalledApplications final : public InstalledApplications {
public:
    // The folders to read; empty: the system's applications folders.
    explicit LinuxInstalledApplications(std::vector<std::filesystem::path> directories = {});

    std::vector<InstalledApplication> installedApplications() override;
    std::optional<InstalledApplication> application(std::string_view bundleID) override;

private:
    DesktopEntryIndex index() const;
    std::vector<std::filesystem::path> directories_;
};

} // namespace vantory
