/*
 * Reads the compositor's state once, then filters native events and calls the observers only when
 * that state flips.
 */
#include "ui/QtCompositorWatch.h"

#include <QCoreApplication>

namespace vantory {

QtCompositorWatch::QtCompositorWatch() {
    const auto running = selection_.watch();
    // Without a value no filter is installed, and running() stays false.
    if (!running) return;
    running_ = *running;
    QCoreApplication::instance()->installNativeEventFilter(this);
    watching_ = true;
}

QtCompositorWatch::~QtCompositorWatch() {
    if (watching_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool QtCompositorWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    const auto now = selection_.ownerChange(eventType, message);
    if (now && *now != running_) {
        // Stored before the calls, because the panels' observer reads running() for the new state.
        running_ = *now;
        observers_.forEach([](const auto& f) { f(); });
    }
    // Qt reads the same events for its clipboard; they go on to it.
    return false;
}

} // namespace vantory
