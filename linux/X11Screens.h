#pragma once

// Screens are RandR monitors, primary first. Frames are in the bottom-left space whose origin is
// the primary monitor's bottom-left corner; the visible frame leaves out the struts of the docks
// and panels on each monitor.

#include "linux/X11Context.h"
#include "port/Screens.h"

namespace vantory {

class X11Screens final : public Screens {
public:
    explicit X11Screens(X11Context& context) : ctx_(context) {}
    std::vector<Screen> screens() override;
    std::optional<Screen> mainScreen() override;
    Point pointerLocation() override;
    std::uint32_t pressedMouseButtons() override;
    void warpPointer(Point topLeft) override;

private:
    X11Context& ctx_;
};

// The bottom-left point of a root pixel: row y counts up from the primary's bottom row, so the
// top row of pixels of a screen lies inside that screen's (half-open) frame.
Point pointerToBottomLeft(Point root, const Rect& primaryRoot);

} // namespace vantory
