#pragma once

// The single owner of the menu panel: refreshes the store's permission and Stage Manager flags,
// hands the view a copy of the actions each of which closes the panel before it runs (quit
// excepted), measures and places the panel by the tray icon, shows it without taking the focus,
// and closes it on a click elsewhere or on Escape. Main thread only.

#include "app/MenuBarPanelActions.h"
#include "app/MenuBarPanelWindow.h"
#include "core/Geometry.h"
#include "port/Accessibility.h"
#include "port/Input.h"
#include "port/Screens.h"
#include "port/Subscription.h"
#include "port/TrayIcon.h"

#include <memory>
#include <optional>

namespace vantory {

class VantoryStore;

namespace menupanel {

inline constexpr double panelWidth = 380;
inline constexpr std::uint16_t escapeKeyCode = 53;
// The visible frame used when no screen is known.
inline const Rect defaultVisibleFrame{0, 0, 1440, 900};

// Frames are in device pixels and `scale` is the screen's device pixels per point; the content's
// sizes and the margins below are in points.
// The size (points) the content is asked to fit in.
Size fittingProposal(const Rect& visibleFrame, double scale = 1);
// The panel's height (device pixels) for the content's fitting height (points): at most the
// visible height less 20 points, at least 360 points.
double panelHeight(double fittingHeight, const Rect& visibleFrame, double scale = 1);
// The panel's frame (bottom-left space) for an anchor on a screen. The card keeps 10 points
// inside the visible frame left and right (the right bound wins). The panel hangs 2 points over
// the anchor's bottom edge; an anchor in the lower half of its screen (a panel at the bottom of
// the desktop) has the panel stand 2 points over its top edge instead. The frame then stays on
// the screen vertically.
Rect panelFrame(const Rect& anchor, const Rect& screenFrame, const Rect& visibleFrame,
                double height, double scale = 1);

} // namespace menupanel

struct MenuBarPanelEnvironment {
    Accessibility& accessibility;
    Screens& screens;
    Input& input;
    MenuBarPanelWindow& window;
};

class MenuBarPanelController {
public:
    MenuBarPanelController(VantoryStore& store, MenuBarPanelActions actions,
                           MenuBarPanelEnvironment environment);
    ~MenuBarPanelController();
    MenuBarPanelController(const MenuBarPanelController&) = delete;
    MenuBarPanelController& operator=(const MenuBarPanelController&) = delete;

    // Shows the panel by the icon; while shown, runs every step again.
    void show(TrayIcon& button);
    void close();
    void removeMonitors();
    bool isShown();

    void handleOutsideClick(TrayIcon& button);
    // nullopt: the event was Escape and is swallowed.
    std::optional<InputEvent> handleKeyDown(const InputEvent& event);

    // The anchor of the panel: the icon's rectangle, or a point at the pointer when the tray
    // does not give one.
    Rect anchorRect(TrayIcon& button);
    bool hasMonitors() const { return globalClickMonitor_ || localKeyMonitor_; }

private:
    MenuBarPanelActions wrappedActions();
    void installMonitors(TrayIcon& button);

    VantoryStore& store_;
    MenuBarPanelActions actions_;
    MenuBarPanelEnvironment env_;
    std::optional<Subscription> globalClickMonitor_;
    std::optional<Subscription> localKeyMonitor_;
    // The wrappers and monitors hold the controller through this, weakly.
    std::shared_ptr<MenuBarPanelController*> self_;
};

} // namespace vantory
