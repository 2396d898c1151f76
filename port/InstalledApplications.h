#pragma once

// The applications installed on the desktop (not necessarily running), as the pickers of the
// settings window list them and the icon cache finds them.

#include "port/Subscription.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantory {

struct InstalledApplication {
    std::string bundleID;
    std::string name;
    // A theme icon name or an absolute image file; empty when the application names none.
    std::string icon;
    friend bool operator==(const InstalledApplication&, const InstalledApplication&) = default;
};

class InstalledApplications {
public:
    virtual ~InstalledApplications() = default;
    // Those the desktop lists to people, in the order of its application folders (the first
    // folder wins for an identifier found twice).
    virtual std::vector<InstalledApplication> installedApplications() = 0;
    // By bundle identifier (exact); none when no installed application has it.
    virtual std::optional<InstalledApplication> application(std::string_view bundleID) = 0;
    // Called on the main queue when the list changed (an application installed or removed, or
    // the first read done); none when it never changes.
    virtual Subscription onChange(std::function<void()> /*listener*/) { return {}; }
};

} // namespace vantory
