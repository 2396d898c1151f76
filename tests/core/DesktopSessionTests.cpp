#include "core/DesktopSession.h"

#include <gtest/gtest.h>

namespace vantory {
namespace {

TEST(DesktopSession, WaylandFromEitherVariable) {
    struct Case {
        const char* sessionType;
        const char* waylandDisplay;
        bool wayland;
    };
    const Case cases[] = {
        {nullptr, nullptr, false},
        {"x11", nullptr, false},
        {"tty", nullptr, false},
        {"", "", false},
        {"wayland", nullptr, true},
        {"wayland", "", true},
        // GNOME on Wayland sets both; a session manager may set only the display.
        {"wayland", "wayland-0", true},
        {nullptr, "wayland-0", true},
        {"", "wayland-1", true},
        // A Wayland display in the environment is enough, whatever the session type says.
        {"x11", "wayland-0", true},
        // Session types are lower-case words: only the exact one counts.
        {"Wayland", nullptr, false},
        {"wayland-ish", nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isWaylandSession(c.sessionType, c.waylandDisplay), c.wayland)
            << (c.sessionType ? c.sessionType : "(unset)") << " / "
            << (c.waylandDisplay ? c.waylandDisplay : "(unset)");
}

} // namespace
} // namespace vantory
