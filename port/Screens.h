#pragma once

// Screens and the pointer. Screen frames, visible frames and the pointer location are in the
// bottom-left space whose origin is the first (primary) screen's bottom-left corner.
//
// Units. The desktop space (screen frames, the pointer, other programs' window frames and the
// frames of our floating panels, port/FloatingPanel.h) is measured in device pixels, as the X
// server counts them, so windows tile to the pixel. The program's own surfaces are laid out in
// points, the unit of every size the views and controllers name (the wheel's 560 x 610, its
// margins and hit radii); a screen's backingScaleFactor says how many device pixels one point
// covers on it (1, 1.25, 1.5, 2, ...). Screen::toDevice and Screen::toPoints are the one place
// where the two meet; the views leave the rest to Qt, whose ratio is the same number. A
// workspace's gap, padding and minimum window sizes are points too: the window engine resolves
// a group in device pixels through LayoutResolver::inDevicePixels at the screen's factor.

#include "core/Geometry.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vantory {

struct Screen {
    Rect frame{};
    // The frame less the menu bar and the Dock (or the desktop's panels).
    Rect visibleFrame{};
    std::optional<std::uint32_t> displayNumber{};
    // Device pixels per point on this screen.
    double backingScaleFactor = 1;

    double toDevice(double points) const { return points * backingScaleFactor; }
    Size toDevice(Size points) const { return {toDevice(points.width), toDevice(points.height)}; }
    Point toDevice(Point points) const { return {toDevice(points.x), toDevice(points.y)}; }
    double toPoints(double pixels) const { return pixels / backingScaleFactor; }
    Size toPoints(Size pixels) const { return {toPoints(pixels.width), toPoints(pixels.height)}; }
    Point toPoints(Point pixels) const { return {toPoints(pixels.x), toPoints(pixels.y)}; }
    friend bool operator==(const Screen&, const Screen&) = default;
};

// Bits of pressedMouseButtons.
inline constexpr std::uint32_t leftMouseButtonMask = 1u << 0;
inline constexpr std::uint32_t rightMouseButtonMask = 1u << 1;

class Screens {
public:
    virtual ~Screens() = default;
    // In the system's order; the first is the primary screen.
    virtual std::vector<Screen> screens() = 0;
    // The screen with the keyboard focus; nullopt when there is none.
    virtual std::optional<Screen> mainScreen() = 0;
    virtual Point pointerLocation() = 0;
    virtual std::uint32_t pressedMouseButtons() = 0;
    // Moves the pointer to a point given in the top-left space.
    virtual void warpPointer(Point topLeft) = 0;
};

} // namespace vantory
