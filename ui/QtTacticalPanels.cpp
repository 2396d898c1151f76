#include "ui/QtTacticalPanels.h"

#include "ui/FocusSpotlightView.h"
#include "ui/GlassPinView.h"
#include "ui/KitUnits.h"
#include "ui/QtFloatingPanel.h"

#include <QWindow>

namespace vantory {

namespace {

// Cut-outs arrive in device pixels; the view draws in points. The ratio is the one of the screen
// the panel stands on: before its window exists Qt would answer the highest of all screens.
FocusSpotlightContent inPoints(FocusSpotlightContent content, const QtFloatingPanel& panel) {
    const double ratio = deviceRatioAt(panel.frame());
    if (ratio != 1)
        for (auto& r : content.cutoutRects)
            r = {r.x / ratio, r.y / ratio, r.width / ratio, r.height / ratio};
    return content;
}

class QtFocusDimPanel final : public FocusDimPanel {
public:
    QtFocusDimPanel(std::unique_ptr<QtFloatingPanel> panel, FocusSpotlightContent content)
        : panel_(std::move(panel)),
          view_(new FocusSpotlightView(inPoints(std::move(content), *panel_))) {
        panel_->setContentWidget(view_);
    }
    FloatingPanel& window() override { return *panel_; }
    void setContent(FocusSpotlightContent content) override {
        view_->setContent(inPoints(std::move(content), *panel_));
    }
    QtFloatingPanel* qtPanel() const { return panel_.get(); }
    FocusSpotlightView* view() const { return view_; }

private:
    std::unique_ptr<QtFloatingPanel> panel_;
    FocusSpotlightView* view_;
};

class QtGlassPinPanel final : public GlassPinPanel {
public:
    QtGlassPinPanel(std::unique_ptr<QtFloatingPanel> panel, GlassPinCard card)
        : panel_(std::move(panel)), view_(new GlassPinView(std::move(card))) {
        // A pin never becomes the active window, and Qt shows tool tips only in the active
        // window unless told otherwise.
        panel_->setAttribute(Qt::WA_AlwaysShowToolTips);
        panel_->setContentWidget(view_);
    }
    ~QtGlassPinPanel() override {
        // The card's own click may be what closes it: the window goes after that click.
        panel_->hide();
        panel_.release()->deleteLater();
    }
    FloatingPanel& window() override { return *panel_; }
    void setCard(GlassPinCard card) override { view_->setCard(std::move(card)); }
    QtFloatingPanel* qtPanel() const { return panel_.get(); }
    GlassPinView* view() const { return view_; }

private:
    std::unique_ptr<QtFloatingPanel> panel_;
    GlassPinView* view_;
};

} // namespace

std::unique_ptr<FocusDimPanel>
QtTacticalPanels::makeFocusDimPanel(const Rect& frame, const FloatingPanelConfig& config,
                                    FocusSpotlightContent content) {
    auto panel =
        std::make_unique<QtFocusDimPanel>(panels_.makeQtPanel(frame, config), std::move(content));
    focusDimWindow = panel->qtPanel();
    focusDimView = panel->view();
    return panel;
}

std::unique_ptr<GlassPinPanel>
QtTacticalPanels::makeGlassPinPanel(const Rect& frame, const FloatingPanelConfig& config,
                                    GlassPinCard card) {
    auto panel =
        std::make_unique<QtGlassPinPanel>(panels_.makeQtPanel(frame, config), std::move(card));
    pinWindow = panel->qtPanel();
    pinView = panel->view();
    return panel;
}

bool QtCompositing::isAvailable() {
    return QtFloatingPanels::compositorRunning();
}

Subscription QtCompositing::observeAvailability(std::function<void()> changed) {
    return panels_.compositor().observe(std::move(changed));
}

} // namespace vantory
