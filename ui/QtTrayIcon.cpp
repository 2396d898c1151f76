#include "ui/QtTrayIcon.h"

#include "ui/KitUnits.h"
#include "ui/Symbols.h"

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

QIcon QtTrayIcon::symbolIcon(std::string_view symbolName) {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        drawSymbol(p, symbolName, QRectF(0, 0, size, size), size * 0.8, Qt::white);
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
