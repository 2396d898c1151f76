#pragma once

// The desktop's screens with Qt's device pixel ratio on each: the X11 side knows the monitors,
// Qt knows how many device pixels a point covers on them (port/Screens.h).

#include "port/Screens.h"

namespace vantory {

class QtScaledScreens final : public Screens {
public:
    explicit QtScaledScreens(Screens& desktop) : desktop_(desktop) {}
    std::vector<Screen> screens() override;
    std::optional<Screen> mainScreen() override;
    Point pointerLocation() override { return desktop_.pointerLocation(); }
    std::uint32_t pressedMouseButtons() override { return desktop_.pressedMouseButtons(); }
    void warpPointer(Point topLeft) override { desktop_.warpPointer(topLeft); }

private:
    Screens& desktop_;
};

} // namespace vantory
