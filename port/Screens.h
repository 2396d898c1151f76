#pragma once

// Screens and the pointer. Screen frames, visible frames and the pointer location are in the
// bottom-left space whose origin is the first (primary) screen's bottom-left corner.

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
