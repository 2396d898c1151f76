/*
 * Connects to the display before building any service, so a failed connection gives null and a
 * built object starts with a connection.
 */
#include "linux/LinuxDesktopServices.h"

namespace vantory {

std::unique_ptr<LinuxDesktopServices> LinuxDesktopServices::open(const std::string& displayName,
                                                                 Scheduler& scheduler) {
    auto connection = x11::X11Connection::open(displayName);
    if (!connection) return nullptr;
    return std::make_unique<LinuxDesktopServices>(std::move(connection), scheduler);
}

} // namespace vantory
