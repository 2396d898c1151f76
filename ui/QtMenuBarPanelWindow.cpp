/*
 * Keeps one host widget for the window's whole life, swaps a new view into it on each setContent,
 * and builds the panel around it at the first orderFront. Later calls reuse that panel. Call
 * setContent before fittingSize, which measures the current view.
 */
#include "ui/QtMenuBarPanelWindow.h"

#include "ui/MenuBarPanelView.h"
#include "ui/QtFloatingPanel.h"

#include <QVBoxLayout>

namespace vantory {

QtMenuBarPanelWindow::QtMenuBarPanelWindow(VantoryStore& store, QtFloatingPanels& panels,
                                           AppIconSource icons, MenuBarPanelPlatform platform)
    : store_(store), panels_(panels), icons_(std::move(icons)), platform_(platform) {
    // Has no parent yet, so this object must delete it if no panel is ever made.
    host_ = new QWidget;
    host_->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(host_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

QtMenuBarPanelWindow::~QtMenuBarPanelWindow() {
    // The panel owns the host once it exists.
    if (!panel_) delete host_.data();
}

FloatingPanelConfig QtMenuBarPanelWindow::panelConfig() {
    FloatingPanelConfig c;
    c.level = PanelLevel::status;
    c.collectionBehavior = PanelCollection::canJoinAllSpaces | PanelCollection::transient |
                           PanelCollection::fullScreenAuxiliary;
    c.floatingPanel = true;
    c.hasShadow = false;
    c.blursBehind = true;
    return c;
}

void QtMenuBarPanelWindow::setContent(const MenuBarPanelActions& actions) {
    // Deletion waits for the event loop, so the old view is still in the layout when the new one
    // joins it; hiding it first keeps it from taking up space there.
    if (view_) {
        view_->hide();
        view_->deleteLater();
    }
    view_ = new MenuBarPanelView(store_, actions, platform_, icons_, host_);
    host_->layout()->addWidget(view_);
}

Size QtMenuBarPanelWindow::fittingSize(Size proposal) {
    // The proposed height is ignored: the view decides it, and without a view it is 0.
    return {proposal.width, view_ ? view_->fittingHeight() : 0};
}

void QtMenuBarPanelWindow::orderFront(Rect frame) {
    if (!panel_) {
        panel_ = panels_.makeQtPanel(frame, panelConfig());
        panel_->setContentWidget(host_);
    }
    panel_->setFrame(frame, true);
    panel_->orderFrontRegardless();
}

void QtMenuBarPanelWindow::orderOut() {
    if (panel_) panel_->orderOut();
}

bool QtMenuBarPanelWindow::isVisible() {
    return panel_ && panel_->isVisible();
}

Rect QtMenuBarPanelWindow::frame() {
    return panel_ ? panel_->frame() : Rect{};
}

} // namespace vantory
