#pragma once

// Floating panels: the borderless, non-activating windows every floating surface of the program
// is shown in (the wheel, the desktop preview, the toast, the tray panel, the overlays and pins).
// They never take the keyboard focus from the application the user works in. Frames are in the
// bottom-left space of port/Screens.h, in device pixels: the owner turns its sizes in points into
// device pixels with the Screen the panel shows on (Screen::toDevice); the view inside draws in
// points.

#include "core/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vantory {

// Stacking levels: a higher level is always above a lower one.
enum class PanelLevel : int {
    floating = 3,       // desktop preview, Focus Dim overlay, pins
    status = 25,        // toast, tray panel
    screenSaver = 1000, // the wheel
};

// Bits of FloatingPanelConfig::collectionBehavior.
namespace PanelCollection {
inline constexpr std::uint32_t canJoinAllSpaces = 1; // shown on every desktop (sticky)
inline constexpr std::uint32_t transient = 8;
inline constexpr std::uint32_t stationary = 16;
inline constexpr std::uint32_t fullScreenAuxiliary = 256; // may sit over full-screen windows
} // namespace PanelCollection

struct FloatingPanelConfig {
    PanelLevel level = PanelLevel::floating;
    std::uint32_t collectionBehavior = PanelCollection::canJoinAllSpaces;
    bool resizable = false;
    // Stays above the ordinary windows also while another application is active.
    bool floatingPanel = false;
    // Clicks pass through to whatever lies below.
    bool ignoresMouseEvents = false;
    bool hasShadow = false;
    bool movableByWindowBackground = false;
    // Glass: where the compositing manager offers it, what lies behind the painted parts is
    // blurred; elsewhere the translucent fill stays as it is.
    bool blursBehind = false;
    friend bool operator==(const FloatingPanelConfig&, const FloatingPanelConfig&) = default;
};

class FloatingPanel {
public:
    virtual ~FloatingPanel() = default;

    virtual const FloatingPanelConfig& config() const = 0;
    // `display` false: the new frame takes effect without repainting the content now.
    virtual void setFrame(const Rect& frame, bool display) = 0;
    virtual Rect frame() const = 0;
    // Shows the panel above the others of its level, without activating the program.
    virtual void orderFrontRegardless() = 0;
    virtual void orderOut() = 0;
    // Runs `shown` on the main thread once the panel, ordered front, shows what it was last
    // given: a panel whose content is made off the main thread first shows it a little after
    // the order. A later call, or orderOut, drops one still waiting. A panel that shows at
    // once runs it in the call.
    virtual void onceShown(std::function<void()> shown) {
        if (shown) shown();
    }
    virtual bool isVisible() const = 0;
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    virtual void setLevel(PanelLevel level) = 0;
};

class FloatingPanels {
public:
    virtual ~FloatingPanels() = default;
    // A new panel, not yet shown, with the given content frame.
    virtual std::unique_ptr<FloatingPanel> makePanel(const Rect& frame,
                                                     const FloatingPanelConfig& config) = 0;
};

} // namespace vantory
