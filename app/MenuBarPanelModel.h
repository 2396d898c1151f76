#pragma once

// What the menu panel shows, as values: the header's status line and wheel pills, the notices,
// the workspace rows, the action tiles and the hotkey status, computed from the store by plain
// functions. MenuBarPanelModel keeps that state current while the panel is open and turns the
// view's clicks into the panel's requests; the view only paints it.

#include "app/MenuBarPanelActions.h"
#include "core/Uuid.h"
#include "core/WheelVocabulary.h"
#include "core/WorkspaceModel.h"

#include <QObject>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantory {

class VantoryStore;

// Colours by design token; the view maps each to its palette.
enum class PanelTint {
    white,
    textPrimary,
    textSecondary,
    textTertiary,
    accentBlue,
    accentGreen,
    accentOrange,
};

struct PanelColor {
    PanelTint tint = PanelTint::white;
    double opacity = 1;
    friend bool operator==(const PanelColor&, const PanelColor&) = default;
};

// A request of the panel that takes no argument (applyGroup takes its row's group).
enum class PanelRequest {
    none,
    showWorkspacesWheel,
    showTacticalWheel,
    toggleMeetingShield,
    toggleFocusDim,
    newGlassPin,
    captureGroup,
    openStudio,
    openAccessibility,
    relaunch,
    openStageManagerSettings,
    quit,
};

struct WheelLaunchPillState {
    std::string glyph;
    std::string title;
    std::string tooltip;
    PanelRequest action = PanelRequest::none;
    friend bool operator==(const WheelLaunchPillState&, const WheelLaunchPillState&) = default;
};

struct AccessibilityNoticeState {
    std::string symbol;
    std::string title;
    std::string detail;
    std::string buttonTitle;
    PanelRequest action = PanelRequest::none;
    friend bool operator==(const AccessibilityNoticeState&,
                           const AccessibilityNoticeState&) = default;
};

// A notice without a button: a dot, a title and one line of detail.
struct PlainNoticeState {
    std::string title;
    std::string detail;
    friend bool operator==(const PlainNoticeState&, const PlainNoticeState&) = default;
};

struct WorkspaceRowState {
    int index = 0; // the badge shows index + 1
    WorkspaceGroup group;
    std::string summary; // the generated summary, not the stored subtitle
    std::string tooltip;
    bool isActiveSticky = false;
    friend bool operator==(const WorkspaceRowState&, const WorkspaceRowState&) = default;
};

// How a row draws, given the pointer.
struct WorkspaceRowLook {
    bool badgeEmphasized = false;
    bool miniatureEmphasized = false;
    bool showsStickyDot = false;
    std::string trailingSymbol;
    PanelColor trailingColor;
    double trailingPointSize = 0;
    std::optional<PanelColor> background; // none: nothing behind the row
    bool separatorBelow = false;
    friend bool operator==(const WorkspaceRowLook&, const WorkspaceRowLook&) = default;
};

struct MenuActionTileState {
    std::string symbol;
    std::string title;
    std::string detail;
    PanelTint accent = PanelTint::accentBlue;
    bool isOn = false;
    PanelRequest action = PanelRequest::none;
    friend bool operator==(const MenuActionTileState&, const MenuActionTileState&) = default;
};

// How a tile draws, given its state and the pointer.
struct MenuActionTileLook {
    PanelColor fill;
    PanelColor border;
    PanelColor symbol;
    PanelColor symbolCircle;
    PanelColor detail;
    friend bool operator==(const MenuActionTileLook&, const MenuActionTileLook&) = default;
};

struct HotkeyStatusState {
    bool ready = false;
    std::string text;
    PanelTint dot = PanelTint::accentOrange;
    PanelTint textTint = PanelTint::accentOrange;
    PanelRequest action = PanelRequest::none;
    friend bool operator==(const HotkeyStatusState&, const HotkeyStatusState&) = default;
};

// Which of the other desktop's notices exist here. On Linux there is no permission to grant
// (the trigger's grabs stand for the event tap, shown by the hotkey status) and no Stage Manager.
struct MenuBarPanelPlatform {
    bool hasAccessibilityPermission = true;
    bool hasStageManager = true;
    static MenuBarPanelPlatform forLinux() { return {false, false}; }
};

struct MenuBarPanelState {
    std::string statusText;
    std::array<WheelLaunchPillState, 2> pills;
    // Shown above the other notices.
    std::optional<PlainNoticeState> sessionNotice;
    std::optional<AccessibilityNoticeState> accessibilityNotice;
    bool stageManagerNotice = false;
    std::vector<WorkspaceRowState> rows;
    std::array<MenuActionTileState, 4> tiles;
    HotkeyStatusState hotkey;
    friend bool operator==(const MenuBarPanelState&, const MenuBarPanelState&) = default;
};

namespace menupanel {

inline constexpr std::size_t maxRows = 5;

std::string statusText(const std::vector<WorkspaceGroup>& groups,
                       const std::optional<Uuid>& activeStickyGroupID);
std::string_view workspacesPillGlyph(TriggerMode mode);
std::array<WheelLaunchPillState, 2> pills(TriggerMode mode);
// None when the permission is granted and the event tap is active.
std::optional<AccessibilityNoticeState> accessibilityNotice(bool accessibilityGranted,
                                                            bool eventTapActive);
// None unless the desktop session is a Wayland one, where Pivora needs X11 and says so.
std::optional<PlainNoticeState> sessionNotice(bool waylandSession);
// All groups when there are fewer than six, else the first five.
std::size_t shownRowCount(std::size_t groupCount);
std::vector<WorkspaceRowState> rows(const std::vector<WorkspaceGroup>& groups,
                                    const std::optional<Uuid>& activeStickyGroupID);
WorkspaceRowLook rowLook(const WorkspaceRowState& row, bool isHovered, bool isLast);
std::array<MenuActionTileState, 4> actionTiles(bool meetingShieldEnabled,
                                               bool focusSpotlightEnabled, std::size_t pinCount);
MenuActionTileLook tileLook(const MenuActionTileState& tile, bool isHovered);
HotkeyStatusState hotkeyStatus(bool accessibilityGranted, bool eventTapActive);
// The hovered row after the pointer entered or left a row: a leave clears the hover only when it
// still names that row, so a late leave never clears the row entered next.
std::optional<Uuid> hoveredAfter(const std::optional<Uuid>& hovered, const Uuid& row, bool entered);

MenuBarPanelState state(const VantoryStore& store, MenuBarPanelPlatform platform);

} // namespace menupanel

// The panel's live state over the store and the requests its buttons make. A new one is made at
// every show, so the hover starts empty.
class MenuBarPanelModel : public QObject {
    Q_OBJECT
public:
    MenuBarPanelModel(VantoryStore& store, MenuBarPanelActions actions,
                      MenuBarPanelPlatform platform);

    const MenuBarPanelState& state() const { return state_; }
    const std::optional<Uuid>& hoveredGroupID() const { return hoveredGroupID_; }
    void rowHover(const Uuid& row, bool entered);
    void applyRow(const Uuid& row);
    void request(PanelRequest request);
    // Reads the store at the moment of the click: no request while the hotkeys are ready.
    void hotkeyStatusClicked();

Q_SIGNALS:
    // The state or the hovered row changed.
    void changed();

private:
    void refresh();

    VantoryStore& store_;
    MenuBarPanelActions actions_;
    MenuBarPanelPlatform platform_;
    MenuBarPanelState state_;
    std::optional<Uuid> hoveredGroupID_;
};

} // namespace vantory
