#include "ui/QtTrayIcon.h"

#include "ui/GlassStyle.h"
#include "ui/KitUnits.h"

#include <QPainter>
#include <QPixmap>

#include <QSystemTrayIcon>

#include <iostream>

namespace vantory {

QtTrayIcon::QtTrayIcon(const QIcon& icon, const QString& tooltip, QObject* parent)
    : QObject(parent), icon_(std::make_unique<QSystemTrayIcon>(icon)) {
    icon_->setToolTip(tooltip);
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Every click is one activation: the second click of a double click comes as
                // DoubleClick alone, and there is no menu for the other button.
                if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick &&
                    reason != QSystemTrayIcon::Context)
                    return;
                if (onActivated) onActivated();
            });
}

QtTrayIcon::~QtTrayIcon() = default;

QIcon QtTrayIcon::markIcon() {
    QIcon icon;
    for (double ratio : {1.0, 2.0})
        for (int size : {16, 22, 24, 32, 48}) {
            QPixmap pixmap(int(size * ratio), int(size * ratio));
            pixmap.setDevicePixelRatio(ratio);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            // A pixel of air keeps the tile off the neighbouring icons.
            paintAppMark(p, QRectF(1, 1, size - 2, size - 2));
            p.end();
            icon.addPixmap(pixmap);
        }
    return icon;
}

void QtTrayIcon::show() {
    // Qt docks the icon by itself once a tray announces itself.
    icon_->show();
    if (!QSystemTrayIcon::isSystemTrayAvailable() && !toldNoTray_) {
        toldNoTray_ = true;
        std::cerr << "Pivora: no system tray is running; the icon appears when one starts.\n";
    }
}

bool QtTrayIcon::isDocked() {
    return QSystemTrayIcon::isSystemTrayAvailable() && icon_->isVisible();
}

std::optional<Rect> QtTrayIcon::geometry() {
    const QRect g = icon_->geometry();
    if (g.isEmpty()) return std::nullopt;
    return logicalToDevice(QRectF(g));
}

} // namespace vantory
