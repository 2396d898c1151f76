#pragma once

// The tray panel's window: one floating panel at the status level, on every desktop, without a
// shadow of its own (the card draws one), never focused; its content is a new MenuBarPanelView
// at every show.

#include "app/MenuBarPanelModel.h"
#include "app/MenuBarPanelWindow.h"
#include "port/FloatingPanel.h"
#include "ui/KitViews.h"
#include "ui/MenuBarPanelView.h"

#include <QPointer>

#include <memory>

class QWidget;

namespace vantory {

class QtFloatingPanel;
class QtFloatingPanels;
class VantoryStore;

class QtMenuBarPanelWindow final : public MenuBarPanelWindow {
public:
    QtMenuBarPanelWindow(VantoryStore& store, QtFloatingPanels& panels, AppIconSource icons = {},
                         MenuBarPanelPlatform platform = MenuBarPanelPlatform::forLinux());
    ~QtMenuBarPanelWindow() override;

    void setContent(const MenuBarPanelActions& actions) override;
    Size fittingSize(Size proposal) override;
    void orderFront(Rect frame) override;
    void orderOut() override;
    bool exists() override { return panel_ != nullptr; }
    bool isVisible() override;
    Rect frame() override;

    static FloatingPanelConfig panelConfig();

    MenuBarPanelView* view() const { return view_; }
    QtFloatingPanel* panel() const { return panel_.get(); }

private:
    VantoryStore& store_;
    QtFloatingPanels& panels_;
    AppIconSource icons_;
    MenuBarPanelPlatform platform_;
    std::unique_ptr<QtFloatingPanel> panel_;
    // The panel's content for good; the views come and go inside it, since the view whose click
    // leads to a new show must outlive that click.
    QPointer<QWidget> host_;
    QPointer<MenuBarPanelView> view_;
};

} // namespace vantory
