// Focus Dim: a click-through dim over the usable area of the display that holds the front window,
// with rounded holes over the front window or the sticky workspace's windows. It follows every
// change of the cut-outs; one overlay panel is made on first need and reused.

#include "app/TacticalActionsEngine.h"
#include "app/WindowEngine.h"
#include "core/LayoutResolver.h"
#include "core/TacticalOverlayRules.h"

namespace vantory {

namespace {

FloatingPanelConfig focusPanelConfig() {
    FloatingPanelConfig config;
    config.level = PanelLevel::floating;
    config.collectionBehavior = PanelCollection::canJoinAllSpaces | PanelCollection::stationary |
                                PanelCollection::fullScreenAuxiliary;
    config.ignoresMouseEvents = true;
    config.hasShadow = false;
    return config;
}

} // namespace

void TacticalActionsEngine::refreshFocusSpotlight() {
    if (!store.focusSpotlightEnabled()) {
        orderFocusPanelOut();
        return;
    }
    const auto screen = windowEngine.screenOfFrontWindow();
    const auto screens = screen ? overlays_.screens.screens() : std::vector<Screen>{};
    if (screens.empty()) {
        orderFocusPanelOut();
        return;
    }
    const Screen& primary = screens.front();
    const Rect area = windowEngine.usableFrame(*screen, primary);
    const Rect panelFrame = LayoutResolver::flipped(area, primary.frame.maxY());
    auto cutouts = windowEngine.focusCutouts(*screen, area);
    store.setFocusCutoutRects(cutouts);
    // A translucent dim without a compositor would black out the display: it waits for one.
    if (cutouts.empty() || !overlays_.compositing.isAvailable()) {
        orderFocusPanelOut();
        return;
    }
    FocusSpotlightContent content{std::move(cutouts), focusdim::dimOpacity};
    if (!focusPanel_) {
        focusPanel_ =
            overlays_.panels.makeFocusDimPanel(panelFrame, focusPanelConfig(), std::move(content));
        focusPanel_->window().orderFrontRegardless();
        return;
    }
    auto& window = focusPanel_->window();
    // During a drag only the holes move: the panel keeps its frame and redraws their old and new
    // places when it is next painted.
    if (window.frame() != panelFrame) window.setFrame(panelFrame, true);
    focusPanel_->setContent(std::move(content));
    window.orderFrontRegardless();
}

void TacticalActionsEngine::toggleFocusSpotlight() {
    const bool on = !store.focusSpotlightEnabled();
    store.setFocusSpotlightEnabled(on);
    hapticTick();
    if (!on) {
        dropFocusPanel();
        store.setFocusCutoutRects({});
        toast("Focus Dim Off", "Full display brightness restored", "sun.max.fill", "#94A3B8");
        return;
    }
    refreshFocusSpotlight();
    if (!overlays_.compositing.isAvailable()) {
        toast("Focus Dim Waiting", "Needs a compositing manager to dim the display", "light.max",
              "#FBBF24");
        return;
    }
    toast("Focus Dim Active",
          store.activeStickyGroupID() ? "Highlighting sticky workspace group"
                                      : "Highlighting frontmost window",
          "light.max", "#FBBF24");
}

void TacticalActionsEngine::disableFocusSpotlight() {
    if (!store.focusSpotlightEnabled() && !focusPanel_) return;
    store.setFocusSpotlightEnabled(false);
    dropFocusPanel();
    store.setFocusCutoutRects({});
}

void TacticalActionsEngine::orderFocusPanelOut() {
    if (focusPanel_) focusPanel_->window().orderOut();
}

void TacticalActionsEngine::dropFocusPanel() {
    orderFocusPanelOut();
    focusPanel_.reset();
}

} // namespace vantory
