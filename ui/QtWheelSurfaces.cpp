#include "ui/QtWheelSurfaces.h"

#include "ui/WheelOverlayView.h"
#include "ui/WheelSurfaceViews.h"

namespace vantory {

QtWheelSurfaces::QtWheelSurfaces(VantoryStore& store, Scheduler& scheduler,
                                 StudioWindow::ContentFactory studioContent)
    : store_(store), scheduler_(scheduler), studioContent_(std::move(studioContent)) {
    // The ghost covers the screen: its window's pixels are given back when the wheel closes.
    QObject::connect(&store_, &VantoryStore::changed, &context_, [this](int p) {
        if (p != int(VantoryStore::Property::isWheelVisible) || store_.isWheelVisible()) return;
        // Once the close has hidden it, unless the wheel opened again meanwhile.
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                if (store_.isWheelVisible()) return;
                if (auto* ghost = made_[static_cast<int>(WheelSurface::ghost)].data())
                    ghost->releaseWindow();
            },
            Qt::QueuedConnection);
    });
}

std::unique_ptr<FloatingPanel> QtWheelSurfaces::makePanel(WheelSurface kind,
                                                          const FloatingPanelConfig& config,
                                                          const Rect& frame) {
    auto panel = panels_.makeQtPanel(frame, config);
    switch (kind) {
    case WheelSurface::wheel: {
        auto* view = new WheelOverlayView(store_, scheduler_);
        view->setIconSource(icons_);
        panel->setContentWidget(view);
        wheelView_ = view;
        break;
    }
    case WheelSurface::ghost: {
        auto* view = new LiveDesktopGhostOverlayView(store_.ghostState(), scheduler_);
        view->setIconSource(icons_);
        panel->setContentWidget(view);
        // The second window the ghost cross-fades into; made natively only when first shown.
        panel->setCompanion(panels_.makeQtPanel(frame, config));
        break;
    }
    case WheelSurface::toast:
        panel->setContentWidget(new ActionToastView(store_));
        break;
    }
    made_[static_cast<int>(kind)] = panel.get();
    return panel;
}

std::unique_ptr<StudioSurface> QtWheelSurfaces::makeStudioWindow() {
    return std::make_unique<StudioWindow>(studioContent_);
}

QtFloatingPanel* QtWheelSurfaces::panel(WheelSurface kind) const {
    return made_[static_cast<int>(kind)].data();
}

} // namespace vantory
