#pragma once

// The surfaces the wheel panel controller owns: three floating panels (the wheel, the desktop
// ghost preview and the result toast), each with its own content, and the Studio window. Their
// owner only places them and orders them in and out; what they draw comes from the store, wired
// in by the factory that makes them.

#include "port/FloatingPanel.h"

#include <memory>

namespace vantory {

enum class WheelSurface { wheel, ghost, toast };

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
    // A hidden panel of that kind at frame (bottom-left space) showing its content.
    virtual std::unique_ptr<FloatingPanel>
    makePanel(WheelSurface kind, const FloatingPanelConfig& config, const Rect& frame) = 0;
    // A hidden Studio window; its content follows the store's selected tab.
    virtual std::unique_ptr<StudioSurface> makeStudioWindow() = 0;
};

} // namespace vantory
