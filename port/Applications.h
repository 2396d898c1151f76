#pragma once

// Running applications, in the system's order, and this program's own identity.

#include "port/Pid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantory {

enum class ActivationPolicy { regular, accessory, prohibited };

// A snapshot of one running application; actions go through Applications by pid.
struct RunningApplication {
    Pid pid = 0;
    std::optional<std::string> bundleID{};
    std::optional<std::string> localizedName{};
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    // The application's location in the file system.
    std::optional<std::string> bundlePath{};
    bool isHidden = false;
    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

class Applications {
public:
    virtual ~Applications() = default;

    virtual std::vector<RunningApplication> runningApplications() = 0;
    // The one with that pid among them; a desktop that can describe one process alone
    // answers without describing every other.
    virtual std::optional<RunningApplication> runningApplication(Pid pid) {
        for (auto& app : runningApplications())
            if (app.pid == pid) return std::move(app);
        return std::nullopt;
    }
    virtual std::optional<RunningApplication> frontmostApplication() = 0;

    virtual Pid ownPid() = 0;
    virtual std::optional<std::string> ownBundleID() = 0;
    virtual std::optional<std::string> ownBundlePath() = 0;

    // false when no such application runs (or the desktop refused).
    virtual bool activate(Pid pid) = 0;
    virtual bool hide(Pid pid) = 0;
    virtual bool unhide(Pid pid) = 0;
    // Brings one window forward (shown again when minimised) with the keyboard focus, and its
    // application with it; false when there is no such application window.
    virtual bool activateWindow(std::uint32_t windowNumber) = 0;
};

// The running instances with that bundle identifier (exact match), in the system's order.
inline std::vector<RunningApplication> runningApplications(Applications& apps,
                                                           std::string_view bundleID) {
    std::vector<RunningApplication> result{};
    for (auto& app : apps.runningApplications())
        if (app.bundleID && *app.bundleID == bundleID) result.push_back(std::move(app));
    return result;
}

inline std::optional<RunningApplication> runningApplication(Applications& apps, Pid pid) {
    return apps.runningApplication(pid);
}

} // namespace vantory
