#pragma once

// Which kind of desktop session the program was started in, from the session's environment.
// Pivora drives X11; in a Wayland session it runs through XWayland, where it sees only the other
// X11 windows and hears its trigger only while one of them has focus.

namespace vantory {

// A Wayland session: XDG_SESSION_TYPE is "wayland", or WAYLAND_DISPLAY names a display. Either
// value may be null (unset); an empty value counts as unset.
bool isWaylandSession(const char* xdgSessionType, const char* waylandDisplay);

} // namespace vantory
