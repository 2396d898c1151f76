#pragma once

// The wheel's floating surfaces on the real desktop: the kit's floating panels holding the
// wheel, ghost and toast views, and the Studio window with its content from a factory hook.

#include "app/VantoryStore.h"
#include "port/FloatingSurfaces.h"
#include "port/Scheduler.h"
#include "ui/QtFloatingPanel.h"
#include "ui/StudioWindow.h"
#include "ui/WheelOverlayView.h"
#include "ui/WheelPainter.h"

#include <QPointer>

#include <optional>

namespace vantory {

class QtWheelSurfaces final : public WheelSurfaceFactory {
public:
    QtWheelSurfaces(VantoryStore& store, Scheduler& scheduler,
                    StudioWindow::ContentFactory studioContent = {});

    std::unique_ptr<FloatingPanel> makePanel(WheelSurface kind, const FloatingPanelConfig& config,
                                             const Rect& frame) override;
    std::unique_ptr<StudioSurface> makeStudioWindow() override;

    ~QtWheelSurfaces() override;

    void setIconSource(AppIconSource icons) { icons_ = std::move(icons); }
    // The Qt panel last made of that kind (for tests and benchmarks); null before.
    QtFloatingPanel* panel(WheelSurface kind) const;
    // The wheel panel's view; null before the panel is made.
    WheelOverlayView* wheelView() const { return wheelView_; }

private:
    // Paints the layers of the wheel as it opens on the workspace ring off the main thread, for
    // the first open to find them ready.
    void prepareLayers();
    // Makes a hidden panel's native window, cut, and pixel buffer a step a turn while idle, so
    // its first show only maps it and paints.
    void prepareWindow(WheelSurface kind, int step);
    // At an open: the toast's window is readied as the wheel closes, unless made already.
    void readyToastWindow();
    // Once the wheel has stayed closed for kWheelIdle: the layers its entrance does not show
    // go back.
    void releaseWhileIdle();
    static constexpr Seconds kWheelIdle{10};

    VantoryStore& store_;
    Scheduler& scheduler_;
    StudioWindow::ContentFactory studioContent_;
    AppIconSource icons_;
    QtFloatingPanels panels_;
    // The controller owns the panels: these go null when it lets them go.
    QPointer<QtFloatingPanel> made_[3];
    WheelOverlayView* wheelView_ = nullptr;
    TimerHandle prepareTimer_;
    // Work ahead that found the wheel open waits for its close, not on a timer.
    bool layersAtClose_ = false;
    std::optional<int> windowStepAtClose_[3];
    TimerHandle windowTimers_[3];
    TimerHandle idleTimer_;
    // Scopes the store connection to this object's life.
    QObject context_;
};

} // namespace vantory
