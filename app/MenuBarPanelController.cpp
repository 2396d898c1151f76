/*
 * Shows the menu panel beside the tray icon and takes it away again. Showing refreshes the store's
 * flags, gives the window its content, measures it, places it on the icon's screen and then starts
 * two input monitors. A click elsewhere, Escape or a wrapped action leads back to close, which
 * cancels the monitors before hiding the window. Callbacks reach the controller through a weak
 * token, so they may outlive it.
 */
#include "app/MenuBarPanelController.h"

#include "app/VantoryStore.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantory {

namespace menupanel {

// The frame's pixels are turned into points first: 1800 pixels at scale 2 give 900 - 24 = 876. A
// visible height of 500 points still proposes 600, so the content is measured with room to spare.
Size fittingProposal(const Rect& visibleFrame, double scale) {
    return {panelWidth, std::max(visibleFrame.h() / scale - 24, 600.0)};
}

// The lower bound is applied last and wins on a short screen: 370 visible points cap the height at
// 350, which is then raised to 360. Rounding to pixels comes after scaling, so a fitting height of
// 700.2 becomes 701 points, and 876 pixels at scale 1.25.
double panelHeight(double fittingHeight, const Rect& visibleFrame, double scale) {
    const double points =
        std::max(std::min(std::ceil(fittingHeight), visibleFrame.h() / scale - 20), 360.0);
    return std::round(points * scale);
}

Rect panelFrame(const Rect& anchor, const Rect& screenFrame, const Rect& visibleFrame,
                double height, double scale) {
    const double width = std::round(panelWidth * scale);
    const double inset = 10 * scale;
    const double overlap = 2 * scale;
    // Centred on the anchor, then held so that the frame passes the visible edges by at most the
    // inset. At scale 1, an anchor centred at 1400 on a 1440 wide screen starts at 1210 and is
    // pulled back to 1070, leaving the right edge at 1450.
    double x = anchor.midX() - width / 2;
    x = std::max(x, visibleFrame.minX() - inset);
    x = std::min(x, visibleFrame.maxX() - (width - inset));
    const bool upward = anchor.midY() < screenFrame.midY();
    // y grows upward and names the frame's lower edge. An anchor whose bottom is at 876 with a
    // height of 700 gives 178, so the panel's top lies at 878.
    double y = upward ? anchor.maxY() - overlap : anchor.minY() - height + overlap;
    // The lower bound comes last, so a panel taller than the screen keeps its bottom edge on it
    // and runs over the top.
    y = std::max(std::min(y, screenFrame.maxY() - height), screenFrame.minY());
    return {roundPoint(x), roundPoint(y), width, height};
}

} // namespace menupanel

namespace {

constexpr InputEventMask mouseDownMask =
    eventMask(InputEventType::leftMouseDown) | eventMask(InputEventType::rightMouseDown);

// The anchor's centre picks the screen. When it lies on none, the main screen is used, then the
// first one listed, then the fixed default frame.
Screen screenFor(Screens& screens, const Rect& anchor) {
    auto all = screens.screens();
    auto it = std::find_if(all.begin(), all.end(),
                           [&](const Screen& s) { return s.frame.contains(anchor.center()); });
    if (it != all.end()) return *it;
    if (auto main = screens.mainScreen()) return *main;
    if (!all.empty()) return all.front();
    return {menupanel::defaultVisibleFrame, menupanel::defaultVisibleFrame};
}

} // namespace

MenuBarPanelController::MenuBarPanelController(VantoryStore& store, MenuBarPanelActions actions,
                                               MenuBarPanelEnvironment environment)
    : store_(store), actions_(std::move(actions)), env_(environment),
      self_(std::make_shared<MenuBarPanelController*>(this)) {}

MenuBarPanelController::~MenuBarPanelController() {
    // Dropped before the monitors are cancelled, so a callback run by the cancelling finds no
    // controller to lock.
    self_.reset();
    removeMonitors();
}

Rect MenuBarPanelController::anchorRect(TrayIcon& button) {
    if (auto g = button.geometry()) return *g;
    const auto p = env_.screens.pointerLocation();
    // An empty rectangle has its centre at the pointer, so the screen lookup and the centring work
    // unchanged.
    return {p.x, p.y, 0, 0};
}

// The order matters: the flags are refreshed before the content is set, and the content is set
// before it is measured. The scale must come from the anchor's screen, since both the measuring
// and the placing use it.
void MenuBarPanelController::show(TrayIcon& button) {
    store_.setAccessibilityGranted(env_.accessibility.isProcessTrusted());
    store_.refreshStageManagerEnabled();

    env_.window.setContent(wrappedActions());

    const Rect anchor = anchorRect(button);
    const Screen area = screenFor(env_.screens, anchor);
    const double scale = area.backingScaleFactor;
    const auto fitting =
        env_.window.fittingSize(menupanel::fittingProposal(area.visibleFrame, scale));
    const double height = menupanel::panelHeight(fitting.height, area.visibleFrame, scale);
    env_.window.orderFront(
        menupanel::panelFrame(anchor, area.frame, area.visibleFrame, height, scale));

    installMonitors(button);
}

// The wrappers look up the action at click time, not when they are made. They are never empty
// themselves, so a click on an action that was not set still closes the panel.
MenuBarPanelActions MenuBarPanelController::wrappedActions() {
    std::weak_ptr<MenuBarPanelController*> weak = self_;
    auto wrap = [weak](std::function<void()> MenuBarPanelActions::*field) {
        return std::function<void()>([weak, field] {
            auto self = weak.lock();
            if (!self) return;
            auto* controller = *self;
            controller->close();
            // A copy: the action may replace the controller's actions or end the controller.
            if (auto action = controller->actions_.*field) action();
        });
    };
    MenuBarPanelActions wrapped;
    wrapped.showWorkspacesWheel = wrap(&MenuBarPanelActions::showWorkspacesWheel);
    wrapped.showTacticalWheel = wrap(&MenuBarPanelActions::showTacticalWheel);
    // Written out because it takes an argument. The group must stay valid while close runs, as it
    // is passed on only afterwards.
    wrapped.applyGroup = [weak](const WorkspaceGroup& group) {
        auto self = weak.lock();
        if (!self) return;
        auto* controller = *self;
        controller->close();
        if (auto action = controller->actions_.applyGroup) action(group);
    };
    wrapped.toggleMeetingShield = wrap(&MenuBarPanelActions::toggleMeetingShield);
    wrapped.toggleFocusDim = wrap(&MenuBarPanelActions::toggleFocusDim);
    wrapped.newGlassPin = wrap(&MenuBarPanelActions::newGlassPin);
    wrapped.captureGroup = wrap(&MenuBarPanelActions::captureGroup);
    wrapped.openStudio = wrap(&MenuBarPanelActions::openStudio);
    wrapped.openAccessibility = wrap(&MenuBarPanelActions::openAccessibility);
    wrapped.relaunch = wrap(&MenuBarPanelActions::relaunch);
    wrapped.openStageManagerSettings = wrap(&MenuBarPanelActions::openStageManagerSettings);
    // Quitting does not close the panel first.
    wrapped.quit = actions_.quit;
    return wrapped;
}

void MenuBarPanelController::installMonitors(TrayIcon& button) {
    // Showing again while shown would otherwise leave the old pair running until it was replaced.
    removeMonitors();
    std::weak_ptr<MenuBarPanelController*> weak = self_;
    // The panel never has the keyboard here, so Escape typed into the application in front is
    // watched as well; it reaches that application too, since a global monitor only observes.
    globalClickMonitor_ =
        env_.input.addGlobalMonitor(mouseDownMask | eventMask(InputEventType::keyDown),
                                    [weak, &button](const InputEvent& event) {
                                        auto self = weak.lock();
                                        if (!self) return;
                                        if (event.type == InputEventType::keyDown) {
                                            if (event.keyCode == menupanel::escapeKeyCode)
                                                (*self)->close();
                                            // Other keys typed elsewhere leave the panel open and
                                            // must not fall through to the click handling.
                                            return;
                                        }
                                        (*self)->handleOutsideClick(button);
                                    });
    localKeyMonitor_ =
        env_.input.addLocalMonitor(eventMask(InputEventType::keyDown),
                                   [weak](const InputEvent& event) -> std::optional<InputEvent> {
                                       auto self = weak.lock();
                                       if (!self) return event;
                                       return (*self)->handleKeyDown(event);
                                   });
}

void MenuBarPanelController::close() {
    removeMonitors();
    if (env_.window.exists()) env_.window.orderOut();
}

void MenuBarPanelController::removeMonitors() {
    // Moved out first: cancelling may run code that looks at the fields.
    auto global = std::exchange(globalClickMonitor_, std::nullopt);
    auto local = std::exchange(localKeyMonitor_, std::nullopt);
    if (global) global->cancel();
    if (local) local->cancel();
}

bool MenuBarPanelController::isShown() {
    return env_.window.exists() && env_.window.isVisible();
}

void MenuBarPanelController::handleOutsideClick(TrayIcon& button) {
    if (!isShown()) return;
    // The position is read now, not taken from the event. Without a known icon rectangle, a click
    // on the icon counts as outside too.
    const auto point = env_.screens.pointerLocation();
    if (env_.window.frame().contains(point)) return;
    // A click on the icon itself is left to the icon's own action (which toggles the panel).
    if (auto icon = button.geometry(); icon && icon->contains(point)) return;
    close();
}

std::optional<InputEvent> MenuBarPanelController::handleKeyDown(const InputEvent& event) {
    if (event.keyCode != menupanel::escapeKeyCode) return event;
    close();
    return std::nullopt;
}

} // namespace vantory
