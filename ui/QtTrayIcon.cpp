#include "ui/QtTrayIcon.h"

#include "port/Scheduler.h"
#include "ui/GlassStyle.h"
#include "ui/KitUnits.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <QSystemTrayIcon>
#include <QWindow>

#include <algorithm>
#include <iostream>
#include <map>
#include <utility>

namespace vantory {

QtTrayIcon::QtTrayIcon(const QIcon& icon, const QString& tooltip, Scheduler* scheduler,
                       QObject* parent)
    : QObject(parent), mark_(icon), tooltip_(tooltip), scheduler_(scheduler),
      step_(std::make_unique<TimerHandle>()) {}

QtTrayIcon::~QtTrayIcon() {
    step_->cancel();
}

// Made when first needed: Qt's icon asks the session bus whether an icon host is there.
QSystemTrayIcon& QtTrayIcon::qtIcon() {
    if (icon_) return *icon_;
    icon_ = std::make_unique<QSystemTrayIcon>(mark_);
    icon_->setToolTip(tooltip_);
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Every click is one activation: the second click of a double click comes as
                // DoubleClick alone, and there is no menu for the other button.
                if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick &&
                    reason != QSystemTrayIcon::Context)
                    return;
                if (onActivated) onActivated();
            });
    return *icon_;
}

namespace {

// Draws the mark at the size and ratio asked for, when first asked: a tray shows one size, and
// each size drawn loads the symbol font at another pixel size. Sizes handed to scaledPixmap are in
// device pixels, as QIcon hands them.
class MarkIconEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override {
        const int side = std::min(size.width(), size.height());
        if (side <= 0 || scale <= 0) return {};
        const auto key = std::pair{side, scale};
        if (auto it = drawn_.find(key); it != drawn_.end()) return it->second;
        QPixmap pixmap(side, side);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // A point of air keeps the tile off the neighbouring icons.
        const double points = side / scale;
        paintAppMark(p, QRectF(1, 1, points - 2, points - 2));
        p.end();
        drawn_.emplace(key, pixmap);
        return pixmap;
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int side : {16, 22, 24, 32, 48})
            sizes.append(QSize(side, side));
        return sizes;
    }
    QString key() const override { return QStringLiteral("PivoraMark"); }
    QIconEngine* clone() const override { return new MarkIconEngine(*this); }

private:
    std::map<std::pair<int, qreal>, QPixmap> drawn_;
};

} // namespace

QIcon QtTrayIcon::markIcon() {
    return QIcon(new MarkIconEngine);
}

void QtTrayIcon::show() {
    if (!scheduler_) {
        showNow();
        return;
    }
    // Not in the caller's turn either: a launch has enough to do.
    step_->cancel();
    *step_ = scheduler_->idle([this] { showStep(0); });
}

// Docking asks the display a dozen questions, each a round trip that waits behind whatever the
// server is busy with (at a start, every other client's start too). What Qt keeps once asked is
// asked on turns of its own first: Qt's icon (and its question to the session bus), where the
// tray is, then the arrow cursor every window is given; the last turn makes the icon's window
// and docks it.
void QtTrayIcon::showStep(int step) {
    *step_ = {};
    switch (step) {
    case 0:
        qtIcon();
        break;
    case 1:
        // Qt's tray lookup (its atom, the selection's owner), kept and followed from now on.
        QSystemTrayIcon::isSystemTrayAvailable();
        break;
    case 2: {
        // Qt loads a cursor for the screen once, when a window first takes it.
        QWindow cursorHolder;
        cursorHolder.setFlags(Qt::ToolTip);
        cursorHolder.create();
        cursorHolder.setCursor(Qt::ArrowCursor);
        break;
    }
    default:
        showNow();
        return;
    }
    *step_ = scheduler_->idle([this, step] { showStep(step + 1); });
}

void QtTrayIcon::showNow() {
    // Qt docks the icon by itself once a tray announces itself.
    qtIcon().show();
    if (!QSystemTrayIcon::isSystemTrayAvailable() && !toldNoTray_) {
        toldNoTray_ = true;
        std::cerr << "Pivora: no system tray is running; the icon appears when one starts.\n";
    }
}

bool QtTrayIcon::isDocked() {
    return icon_ && QSystemTrayIcon::isSystemTrayAvailable() && icon_->isVisible();
}

std::optional<Rect> QtTrayIcon::geometry() {
    if (!icon_) return std::nullopt;
    const QRect g = icon_->geometry();
    if (g.isEmpty()) return std::nullopt;
    return logicalToDevice(QRectF(g));
}

} // namespace vantory
