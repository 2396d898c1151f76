#pragma once

// The overlay actions' panels as Qt floating panels: the Focus Dim overlay shows a
// FocusSpotlightView, each pin a GlassPinView. Closing a pin from its own card is safe: a pin's
// window goes once the click that closed it has been handled.

#include "port/Compositing.h"
#include "port/TacticalPanels.h"

#include <QPointer>

namespace vantory {

class FocusSpotlightView;
class GlassPinView;
class QtFloatingPanel;
class QtFloatingPanels;

class QtTacticalPanels final : public TacticalPanels {
public:
    explicit QtTacticalPanels(QtFloatingPanels& panels) : panels_(panels) {}

    std::unique_ptr<FocusDimPanel> makeFocusDimPanel(const Rect& frame,
                                                     const FloatingPanelConfig& config,
                                                     FocusSpotlightContent content) override;
    std::unique_ptr<GlassPinPanel> makeGlassPinPanel(const Rect& frame,
                                                     const FloatingPanelConfig& config,
                                                     GlassPinCard card) override;

    // The newest panel and view of each kind while they exist (for tests).
    QPointer<QtFloatingPanel> focusDimWindow;
    QPointer<FocusSpotlightView> focusDimView;
    QPointer<QtFloatingPanel> pinWindow;
    QPointer<GlassPinView> pinView;

private:
    QtFloatingPanels& panels_;
};

// Whether a compositing manager runs on Qt's display, as the floating panels follow it.
class QtCompositing final : public Compositing {
public:
    explicit QtCompositing(QtFloatingPanels& panels) : panels_(panels) {}
    bool isAvailable() override;
    Subscription observeAvailability(std::function<void()> changed) override;

private:
    QtFloatingPanels& panels_;
};

} // namespace vantory
