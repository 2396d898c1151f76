/*
 * Reports Wayland when either environment value says so, even if the type reads "x11".
 */
#include "core/DesktopSession.h"

#include <string_view>

namespace vantory {

bool isWaylandSession(const char* xdgSessionType, const char* waylandDisplay) {
    if (xdgSessionType && std::string_view(xdgSessionType) == "wayland") return true;
    return waylandDisplay && *waylandDisplay;
}

} // namespace vantory
