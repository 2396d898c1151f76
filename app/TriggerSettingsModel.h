#pragma once

// What the Studio's Trigger tab shows, as values: the labels, keys and help texts of each
// trigger mode, the wheel styles, the three behaviour switches, and the permission card's state
// with its texts and buttons. The card keeps nothing: its state is a function of two flags and
// of the kind of desktop session.

#include "core/GlassLook.h"
#include "core/WheelVocabulary.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantory {

class VantoryStore;

namespace triggersettings {

// The labels and help texts are the vocabulary's title() and hint() of each mode and style.

// The Workspaces ring card's keys: two parts split by the one space.
std::string_view workspacesKeys(TriggerMode mode);
inline constexpr std::string_view tacticalKeys = "Ctrl \u21E5";

std::string_view wheelStyleSymbol(WheelVisualStyle style);

enum class StoreFlag { hideOtherAppsOnApply, hapticsEnabled, showDesktopGhostPreview };
struct ToggleRowSpec {
    std::string_view symbol;
    std::string_view title;
    std::string_view subtitle;
    StoreFlag flag;
};
// Top to bottom.
const std::vector<ToggleRowSpec>& toggleRows();
bool readStoreFlag(const VantoryStore& store, StoreFlag flag);
void writeStoreFlag(VantoryStore& store, StoreFlag flag, bool value);

} // namespace triggersettings

// ---- The permission card ----

// x11SessionNeeded: the desktop session is a Wayland one, whatever the two flags say.
enum class PermissionCardKind { accessNeeded, relaunchNeeded, active, x11SessionNeeded };
// Which of the card's actions a button raises.
enum class PermissionAction { grant, openSettings, relaunch };

// Where the program runs decides some texts: on this desktop trust is always granted, so the
// card's settings button leads to the trigger picker and the relaunch state names its cause here.
enum class PermissionCardPlatform { system, linuxX11 };

struct PermissionCardButton {
    std::string label;
    StudioButtonKind kind = StudioButtonKind::secondary;
    double height = 28;
    double horizontalPadding = 13;
    PermissionAction action = PermissionAction::openSettings;
    // A trailing symbol after the label; empty for none.
    std::string trailingSymbol;
    friend bool operator==(const PermissionCardButton&, const PermissionCardButton&) = default;
};

struct PermissionCardState {
    PermissionCardKind kind = PermissionCardKind::active;
    // The state colour (tint of the surface and of the icon tile); none in the active state.
    std::optional<Rgba> tint;
    std::string symbol;
    std::string title;
    std::string subtitle;
    std::vector<std::string> steps; // numbered from 1
    std::vector<PermissionCardButton> buttons;
    friend bool operator==(const PermissionCardState&, const PermissionCardState&) = default;
};

PermissionCardKind permissionCardKind(bool accessibilityGranted, bool eventTapActive,
                                      bool waylandSession = false);
PermissionCardState permissionCardState(bool accessibilityGranted, bool eventTapActive,
                                        PermissionCardPlatform platform,
                                        bool waylandSession = false);

} // namespace vantory
