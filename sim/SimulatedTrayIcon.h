#pragma once

// The tray icon in memory: a tray that tests start and stop, an icon host that may not tell
// where the icon is, and clicks delivered on the main queue like real ones.

#include "port/Scheduler.h"
#include "port/TrayIcon.h"

#include <memory>

namespace vantory {

class SimulatedTrayIcon : public TrayIcon {
public:
    explicit SimulatedTrayIcon(Scheduler& scheduler);
    ~SimulatedTrayIcon() override;

    void show() override;
    bool isDocked() override;
    std::optional<Rect> geometry() override;

    // A tray starts (the icon docks when shown) with the icon at this rectangle, or with none
    // when the tray does not tell.
    void startTray(std::optional<Rect> iconGeometry);
    void stopTray();
    bool isShown() const { return shown_; }
    // A click on the icon: onActivated runs on the main queue when the icon is docked.
    void click();

private:
    Scheduler& scheduler_;
    bool shown_ = false;
    bool trayRunning_ = false;
    std::optional<Rect> geometry_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vantory
