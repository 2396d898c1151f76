#include "ui/OwnPointerMotion.h"

#include <QCoreApplication>
#include <QEvent>

namespace vantory {

OwnPointerMotion::OwnPointerMotion(std::function<void()> onMotion)
    : onMotion_(std::move(onMotion)) {
    QCoreApplication::instance()->installEventFilter(this);
}

OwnPointerMotion::~OwnPointerMotion() {
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool OwnPointerMotion::eventFilter(QObject* watched, QEvent* event) {
    // The top-level window's copy only: the widgets below it may hear the same motion again.
    if (event->type() == QEvent::MouseMove && watched->isWindowType()) onMotion_();
    return false;
}

} // namespace vantory
