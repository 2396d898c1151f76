/*
 * Supplies the fixed texts and symbols of the trigger settings, and decides which permission card
 * to show. A toggle row carries a StoreFlag rather than a pointer to a setting; readStoreFlag and
 * writeStoreFlag turn that flag into the matching getter or setter of the store passed in. For the
 * card, permissionCardState first has permissionCardKind reduce the flags to one kind, then fills
 * in the tint, texts and buttons for it. Apart from the constant row table, nothing is kept
 * between calls.
 */
#include "app/TriggerSettingsModel.h"

#include "app/VantoryStore.h"
#include "core/Color.h"

namespace vantory {

namespace triggersettings {

std::string_view workspacesKeys(TriggerMode mode) {
    switch (mode) {
    case TriggerMode::optionTab:
        return "Alt \u21E5";
    case TriggerMode::capsLock:
        return "\u21EA Hold";
    case TriggerMode::middleMouse:
        return "Middle click";
    case TriggerMode::commandTabReplace:
        return "Super \u21E5";
    }
    // Reached only by a value outside the four modes; the caller then gets an empty view.
    return {};
}

// Any style other than liquidOptic gets "scope", so a newly added style would take that symbol
// without a compile error.
std::string_view wheelStyleSymbol(WheelVisualStyle style) {
    return style == WheelVisualStyle::liquidOptic ? "drop" : "scope";
}

const std::vector<ToggleRowSpec>& toggleRows() {
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const std::vector<ToggleRowSpec> rows{
        {"macwindow.on.rectangle", "Minimize other windows on this desktop",
         "Keep workspaces on other displays and spaces untouched.",
         StoreFlag::hideOtherAppsOnApply},
        {"hand.tap", "Trackpad haptics", "Play a mechanical tick when crossing slice boundaries.",
         StoreFlag::hapticsEnabled},
        {"rectangle.split.2x2", "Desktop layout preview",
         "Preview target glass zones across the display while aiming.",
         StoreFlag::showDesktopGhostPreview},
    };
    return rows;
}

// A new StoreFlag needs a case here and in writeStoreFlag: without one it would read as false and
// its writes would be dropped.
bool readStoreFlag(const VantoryStore& store, StoreFlag flag) {
    switch (flag) {
    case StoreFlag::hideOtherAppsOnApply:
        return store.hideOtherAppsOnApply();
    case StoreFlag::hapticsEnabled:
        return store.hapticsEnabled();
    case StoreFlag::showDesktopGhostPreview:
        return store.showDesktopGhostPreview();
    }
    return false;
}

void writeStoreFlag(VantoryStore& store, StoreFlag flag, bool value) {
    switch (flag) {
    case StoreFlag::hideOtherAppsOnApply:
        store.setHideOtherAppsOnApply(value);
        break;
    case StoreFlag::hapticsEnabled:
        store.setHapticsEnabled(value);
        break;
    case StoreFlag::showDesktopGhostPreview:
        store.setShowDesktopGhostPreview(value);
        break;
    }
}

} // namespace triggersettings

// The order of the tests sets the priority. With access granted and the tap active, a Wayland
// session still gives x11SessionNeeded; without Wayland, missing access gives accessNeeded even if
// the tap is active.
PermissionCardKind permissionCardKind(bool accessibilityGranted, bool eventTapActive,
                                      bool waylandSession) {
    // Under XWayland the grabs may well succeed and still hear nothing while a Wayland window has
    // focus: the session is what the user must change.
    if (waylandSession) return PermissionCardKind::x11SessionNeeded;
    if (!accessibilityGranted) return PermissionCardKind::accessNeeded;
    // Access is granted by this point, so an inactive tap alone leads to relaunchNeeded.
    return eventTapActive ? PermissionCardKind::active : PermissionCardKind::relaunchNeeded;
}

PermissionCardState permissionCardState(bool accessibilityGranted, bool eventTapActive,
                                        PermissionCardPlatform platform, bool waylandSession) {
    // The platform changes only wording, never the kind.
    const bool here = platform == PermissionCardPlatform::linuxX11;
    // The desktop has no Accessibility settings to open: the button leads to the trigger picker.
    const std::string settingsLabel = here ? "Choose Trigger" : "Open Settings";
    // Starts with no tint, steps or buttons; a case that leaves one of these out relies on that
    // default.
    PermissionCardState s;
    s.kind = permissionCardKind(accessibilityGranted, eventTapActive, waylandSession);
    switch (s.kind) {
    case PermissionCardKind::accessNeeded:
        s.tint = GlassTokens::accentBlue;
        s.symbol = "lock.shield.fill";
        s.title = "Accessibility access needed";
        s.subtitle =
            "Pivora needs Accessibility to listen for its shortcuts and tile your windows.";
        s.steps = {"Click Grant Accessibility to add Pivora",
                   "Toggle Pivora on in System Settings"};
        // Each button lists label, kind, height, horizontal padding, action and trailing symbol,
        // in the order the struct declares them.
        s.buttons = {{settingsLabel, StudioButtonKind::secondary, 28, 13,
                      PermissionAction::openSettings, ""},
                     {"Grant Accessibility", StudioButtonKind::primary, 28, 13,
                      PermissionAction::grant, ""}};
        break;
    case PermissionCardKind::relaunchNeeded:
        s.tint = GlassTokens::accentOrange;
        s.symbol = "arrow.clockwise";
        s.title = "Relaunch to activate shortcuts";
        s.subtitle = here ? "Another program holds the trigger's key combination, so the shortcuts "
                            "are not listening. Pick another trigger below, or relaunch once it is "
                            "free."
                          : "Accessibility is on. After an update or a permission toggle, macOS "
                            "needs a quick relaunch before global shortcuts work.";
        s.buttons = {
            {settingsLabel, StudioButtonKind::secondary, 28, 13, PermissionAction::openSettings,
             ""},
            {"Relaunch Pivora", StudioButtonKind::primary, 28, 13, PermissionAction::relaunch, ""}};
        break;
    case PermissionCardKind::x11SessionNeeded:
        // Nothing here can change the session: no button.
        s.tint = GlassTokens::accentOrange;
        s.symbol = "exclamationmark.triangle.fill";
        s.title = "Pivora needs an X11 session";
        s.subtitle =
            "This is a Wayland session. Through XWayland, Pivora sees only X11 windows and "
            "hears its shortcuts only while one of them has focus. On GNOME, choose "
            "\u201CGNOME on Xorg\u201D at the login screen.";
        break;
    // The tint stays unset here, which is how this state shows no state colour.
    case PermissionCardKind::active:
        s.symbol = "checkmark.shield.fill";
        s.title = "Accessibility and hotkeys active";
        s.subtitle = "Both wheels are listening";
        s.buttons = {{settingsLabel, StudioButtonKind::quiet, 26, 9, PermissionAction::openSettings,
                      "arrow.up.right"}};
        break;
    }
    return s;
}

} // namespace vantory
