#pragma once

// Follows the compositing manager of Qt's X11 display. The owner of the manager's selection
// (_NET_WM_CM_S<screen>) is read once; after that XFixes reports each change of owner as it
// happens (a manager that starts, quits or crashes), so nothing polls. Off X11 no compositor runs.

#include "port/HandlerList.h"
#include "ui/QtX11.h"

#include <QAbstractNativeEventFilter>

#include <functional>

namespace vantory {

class QtCompositorWatch final : public QAbstractNativeEventFilter {
public:
    QtCompositorWatch();
    ~QtCompositorWatch() override;
    QtCompositorWatch(const QtCompositorWatch&) = delete;
    QtCompositorWatch& operator=(const QtCompositorWatch&) = delete;

    // As of the latest event read; no round trip.
    bool running() const { return running_; }
    // `changed` runs on the main thread, in the turn that reads the change.
    Subscription observe(std::function<void()> changed) {
        return observers_.add(std::move(changed));
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    qtx11::CompositorSelection selection_;
    bool watching_ = false;
    bool running_ = false;
    HandlerList<std::function<void()>> observers_;
};

} // namespace vantory
