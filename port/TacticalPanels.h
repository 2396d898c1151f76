#pragma once

// The floating panels of the two overlay actions with the views they show: the Focus Dim overlay
// (a dim with holes over the windows the user works in) and the Glass Pin cards. Their owner
// places and orders the panels and hands each a new view value when what it shows changes.

#include "core/Geometry.h"
#include "port/FloatingPanel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vantory {

// What the Focus Dim overlay draws: a dim of dimOpacity over the whole panel except rounded holes
// at the cut-outs, given in the panel's own top-left space (origin at its top-left corner).
struct FocusSpotlightContent {
    std::vector<Rect> cutoutRects;
    double dimOpacity = 0.5;
    friend bool operator==(const FocusSpotlightContent&, const FocusSpotlightContent&) = default;
};

// One Glass Pin card: the captured image (PNG bytes) at an opacity, with the control bar's
// handlers. The handlers run on the main thread.
struct GlassPinCard {
    std::shared_ptr<const std::vector<std::uint8_t>> image;
    double opacity = 1;
    std::function<void(double)> onOpacityChange;
    std::function<void()> onCopy;
    std::function<void()> onSave;
    std::function<void()> onClose;
    // Shows the control bar without the pointer over the card.
    bool forcesControlsVisible = false;
};

class FocusDimPanel {
public:
    virtual ~FocusDimPanel() = default;
    virtual FloatingPanel& window() = 0;
    // Replaces the view by one drawing this.
    virtual void setContent(FocusSpotlightContent content) = 0;
};

class GlassPinPanel {
public:
    virtual ~GlassPinPanel() = default;
    virtual FloatingPanel& window() = 0;
    // Replaces the card's view by one built from this; the panel itself is not touched.
    virtual void setCard(GlassPinCard card) = 0;
};

class TacticalPanels {
public:
    virtual ~TacticalPanels() = default;
    // Hidden panels at frame (bottom-left space) showing their first view.
    virtual std::unique_ptr<FocusDimPanel> makeFocusDimPanel(const Rect& frame,
                                                             const FloatingPanelConfig& config,
                                                             FocusSpotlightContent content) = 0;
    virtual std::unique_ptr<GlassPinPanel>
    makeGlassPinPanel(const Rect& frame, const FloatingPanelConfig& config, GlassPinCard card) = 0;
};

} // namespace vantory
