/*
 * Turns root coordinates, where y grows downwards, into the bottom-left space of Screens, and
 * sends pointer moves the other way. Each query reads the monitors or the pointer afresh and
 * converts relative to the primary monitor, which x11::monitors puts first.
 */
#include "linux/X11Screens.h"

#include "linux/X11Window.h"

namespace vantory {

// With a 1920x1080 primary at the root origin, root row 0 becomes y 1079 and row 1079 becomes 0.
Point pointerToBottomLeft(Point root, const Rect& primary) {
    return {root.x - primary.x, primary.maxY() - root.y - 1};
}

namespace {

// The primary's corner is moved to the origin first, because flipRect is given only a height.
Rect toBottomLeft(const Rect& root, const Rect& primary) {
    return flipRect(root.offsetBy(-primary.x, -primary.y), primary.h());
}

} // namespace

std::vector<Screen> X11Screens::screens() {
    const auto area = ctx_.desktopArea();
    auto monitors = x11::monitors(ctx_.x(), area.struts, area.hints);
    const Rect primary = monitors.front().frame;
    std::vector<Screen> out;
    for (const auto& m : monitors)
        out.push_back({toBottomLeft(m.frame, primary), toBottomLeft(m.usable, primary), m.number});
    return out;
}

std::optional<Screen> X11Screens::mainScreen() {
    auto& x = ctx_.x();
    const auto area = ctx_.desktopArea();
    auto monitors = x11::monitors(x, area.struts, area.hints);
    const Rect primary = monitors.front().frame;
    // The monitor holding the centre of the active window, else the one under the pointer.
    std::optional<Point> probe;
    if (auto active = x11::activeWindow(x))
        if (auto frame = x11::outerFrame(x, *active)) probe = frame->center();
    if (!probe)
        if (auto p = x11::queryPointer(x)) probe = p->position;
    // The pointer is asked only when no active frame was found; a probe point outside all monitors
    // gives no screen.
    if (!probe) return std::nullopt;
    for (const auto& m : monitors)
        if (m.frame.contains(*probe))
            return Screen{toBottomLeft(m.frame, primary), toBottomLeft(m.usable, primary),
                          m.number};
    return std::nullopt;
}

Point X11Screens::pointerLocation() {
    auto p = x11::queryPointer(ctx_.x());
    if (!p) return {};
    return pointerToBottomLeft(p->position, ctx_.primaryFrame());
}

std::uint32_t X11Screens::pressedMouseButtons() {
    auto p = x11::queryPointer(ctx_.x());
    return p ? p->buttons : 0;
}

void X11Screens::warpPointer(Point topLeft) {
    auto& x = ctx_.x();
    const Point root = ctx_.toRoot(topLeft);
    // With no source window the move is unconditional, and the root as destination makes the
    // coordinates absolute.
    xcb_warp_pointer(x.xcb(), XCB_WINDOW_NONE, x.root(), 0, 0, 0, 0,
                     static_cast<int16_t>(std::lround(root.x)),
                     static_cast<int16_t>(std::lround(root.y)));
    x.flush();
}

} // namespace vantory
