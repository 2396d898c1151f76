/*
 * Counts the icon as docked once it has been shown and while a tray runs, in whichever order these
 * begin; geometry and clicks depend on it.
 */
#include "sim/SimulatedTrayIcon.h"

namespace vantory {

SimulatedTrayIcon::SimulatedTrayIcon(Scheduler& scheduler) : scheduler_(scheduler) {}

SimulatedTrayIcon::~SimulatedTrayIcon() = default;

void SimulatedTrayIcon::show() {
    shown_ = true;
}

bool SimulatedTrayIcon::isDocked() {
    return shown_ && trayRunning_;
}

std::optional<Rect> SimulatedTrayIcon::geometry() {
    return isDocked() ? geometry_ : std::nullopt;
}

void SimulatedTrayIcon::startTray(std::optional<Rect> iconGeometry) {
    trayRunning_ = true;
    geometry_ = iconGeometry;
}

void SimulatedTrayIcon::stopTray() {
    trayRunning_ = false;
    geometry_.reset();
}

void SimulatedTrayIcon::click() {
    if (!isDocked()) return;
    // The posted task may outlive the icon; lock then fails before onActivated is read.
    std::weak_ptr<bool> alive = alive_;
    scheduler_.post([this, alive] {
        if (alive.lock() && onActivated) onActivated();
    });
}

} // namespace vantory
