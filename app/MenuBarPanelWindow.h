#pragma once

// The floating window the menu panel lives in, as its controller drives it: fresh content for
// every show, its fitting size, and placing, ordering and hiding the window. The window is made
// at the first show and kept; it never takes the focus and never activates this program.

#include "app/MenuBarPanelActions.h"
#include "core/Geometry.h"

namespace vantory {

class MenuBarPanelWindow {
public:
    virtual ~MenuBarPanelWindow() = default;

    // Replaces the content by a new view over the store that calls these actions.
    virtual void setContent(const MenuBarPanelActions& actions) = 0;
    // The size the content wants within the proposal.
    virtual Size fittingSize(Size proposal) = 0;
    // Makes the window on first use, gives it the frame (bottom-left space) and orders it front
    // without taking the focus.
    virtual void orderFront(Rect frame) = 0;
    virtual void orderOut() = 0;
    virtual bool exists() = 0;
    virtual bool isVisible() = 0;
    // The frame of the window; the zero rectangle before it exists.
    virtual Rect frame() = 0;
};

} // namespace vantory
