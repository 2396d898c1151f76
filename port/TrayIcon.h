#pragma once

// The program's icon in the desktop's system tray, the button the menu panel hangs from.

#include "core/Geometry.h"

#include <functional>
#include <optional>

namespace vantory {

class TrayIcon {
public:
    virtual ~TrayIcon() = default;

    // Puts the icon in the tray. Without a tray the icon waits and appears when one starts.
    virtual void show() = 0;
    // Whether a tray hosts the icon now.
    virtual bool isDocked() = 0;
    // The icon's rectangle in the bottom-left space; nullopt when the tray does not say where it
    // is (an icon host that only receives clicks, or no tray).
    virtual std::optional<Rect> geometry() = 0;

    // A click on the icon; runs on the main queue.
    std::function<void()> onActivated;
};

} // namespace vantory
