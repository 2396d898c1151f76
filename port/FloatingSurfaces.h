#pragma once

// Floating surfaces: borderless panels that never take the keyboard focus (the wheel, the
// desktop ghost preview, the result toast) and the Studio window. Their owner only places them
// and orders them in and out; what they draw comes from the store, wired in by the factory.

#include "core/Geometry.h"

#include <memory>

namespace vantory {

enum class WheelSurface { wheel, ghost, toast };

// How a panel stands among other windows; fixed when it is made.
struct FloatingPanelConfig {
    // Higher levels stand in front: wheel 1000, toast 25, ghost 3.
    int level = 0;
    // Clicks pass through to whatever lies below.
    bool ignoresMouseEvents = false;
    // Shown on every desktop, never in the task switcher.
    bool joinsAllSpaces = true;
    bool hasShadow = false;
    friend bool operator==(const FloatingPanelConfig&, const FloatingPanelConfig&) = default;
};

class FloatingSurface {
public:
    virtual ~FloatingSurface() = default;
    // The frame in the bottom-left space; redraw false moves it without painting now.
    virtual void setFrame(const Rect& frame, bool redraw) = 0;
    // Lays the content out at once, so the next paint shows the current state.
    virtual void layoutNow() = 0;
    // Shows it in front at its level without activating this program.
    virtual void orderFrontRegardless() = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
};

// The Studio window: made once, then only hidden and brought forward.
class StudioSurface {
public:
    virtual ~StudioSurface() = default;
    virtual void center() = 0;
    // Shows it in front with the keyboard focus and activates this program.
    virtual void bringForward() = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
};

class WheelSurfaceFactory {
public:
    virtual ~WheelSurfaceFactory() = default;
    // A hidden panel at frame (bottom-left space).
    virtual std::unique_ptr<FloatingSurface>
    makePanel(WheelSurface kind, const FloatingPanelConfig& config, const Rect& frame) = 0;
    // A hidden Studio window; its content follows the store's selected tab.
    virtual std::unique_ptr<StudioSurface> makeStudioWindow() = 0;
};

} // namespace vantory
