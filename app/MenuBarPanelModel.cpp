/*
 * Turns the store's values into the texts, rows, tiles and notices the menu panel paints, and
 * turns clicks back into requests. The functions in menupanel depend on their arguments alone, and
 * state combines them into one comparable value. The model rebuilds that value on each store
 * change and announces it only when it differs. Hover is kept apart from it, and clicks end in the
 * callbacks of MenuBarPanelActions.
 */
#include "app/MenuBarPanelModel.h"

#include "app/VantoryStore.h"
#include "core/SlotDescriptions.h"

#include <algorithm>
#include <utility>

namespace vantory {

namespace menupanel {

std::string statusText(const std::vector<WorkspaceGroup>& groups,
                       const std::optional<Uuid>& activeStickyGroupID) {
    // An active id that matches no group falls through to the count, so three groups with a stale
    // id read "Ready · 3 groups".
    if (activeStickyGroupID) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const WorkspaceGroup& g) {
            return g.id == *activeStickyGroupID;
        });
        if (it != groups.end()) return it->name + " active";
    }
    // "groups" for every count, one included.
    return "Ready · " + std::to_string(groups.size()) + " groups";
}

std::string_view workspacesPillGlyph(TriggerMode mode) {
    switch (mode) {
    case TriggerMode::optionTab:
        return "Alt ⇥";
    case TriggerMode::capsLock:
        return "⇪";
    case TriggerMode::middleMouse:
        return "Mid";
    case TriggerMode::commandTabReplace:
        return "Super ⇥";
    }
    // Reached only by a value outside the listed modes. With no default label in the switch,
    // compilers that check enum switches can point out a mode added later.
    return "Alt ⇥";
}

std::array<WheelLaunchPillState, 2> pills(TriggerMode mode) {
    // The title is copied rather than moved because the longer text is built from it as well. Only
    // the first pill's glyph follows the trigger mode.
    auto pill = [](std::string_view glyph, std::string title, PanelRequest action) {
        return WheelLaunchPillState{std::string(glyph), title, "Open the " + title + " wheel",
                                    action};
    };
    return {pill(workspacesPillGlyph(mode), "Workspaces", PanelRequest::showWorkspacesWheel),
            pill("Ctrl ⇥", "Tactical", PanelRequest::showTacticalWheel)};
}

// The missing permission is tested before the inactive event tap, so when both apply the notice
// asks for access first. A relaunch is offered only once access is granted.
std::optional<AccessibilityNoticeState> accessibilityNotice(bool accessibilityGranted,
                                                            bool eventTapActive) {
    if (accessibilityGranted && eventTapActive) return std::nullopt;
    if (!accessibilityGranted)
        return AccessibilityNoticeState{"lock.shield.fill", "Accessibility needed",
                                        "Grant access for both wheels", "Settings",
                                        PanelRequest::openAccessibility};
    return AccessibilityNoticeState{"arrow.clockwise", "Relaunch needed",
                                    "Activates global hotkeys", "Relaunch", PanelRequest::relaunch};
}

std::optional<PlainNoticeState> sessionNotice(bool waylandSession) {
    if (!waylandSession) return std::nullopt;
    return PlainNoticeState{"Pivora needs an X11 session",
                            "On GNOME, choose \u201CGNOME on Xorg\u201D at login"};
}

// The smaller of the two numbers: a count equal to maxRows is shown whole, and one more group is
// cut off.
std::size_t shownRowCount(std::size_t groupCount) {
    return groupCount < maxRows + 1 ? groupCount : maxRows;
}

// Each row carries its store position and a full copy of its group, so a click can be served from
// the row alone. An empty sticky id equals no group's id, which leaves every row unmarked.
std::vector<WorkspaceRowState> rows(const std::vector<WorkspaceGroup>& groups,
                                    const std::optional<Uuid>& activeStickyGroupID) {
    std::vector<WorkspaceRowState> out;
    const auto count = shownRowCount(groups.size());
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& g = groups[i];
        out.push_back({static_cast<int>(i), g, slotSummary(g), "Apply " + g.name,
                       activeStickyGroupID == g.id});
    }
    return out;
}

// The sticky mark and the hover are independent: a hovered sticky row has both the dot and the
// play symbol. Only the sticky mark emphasizes the badge, while either one emphasizes the
// miniature. Without hover, the background keeps its default.
WorkspaceRowLook rowLook(const WorkspaceRowState& row, bool isHovered, bool isLast) {
    WorkspaceRowLook look;
    look.badgeEmphasized = row.isActiveSticky;
    look.miniatureEmphasized = row.isActiveSticky || isHovered;
    look.showsStickyDot = row.isActiveSticky;
    if (isHovered) {
        look.trailingSymbol = "play.fill";
        look.trailingColor = {PanelTint::accentBlue, 1};
        look.trailingPointSize = 10;
        look.background = PanelColor{PanelTint::white, 0.08};
    } else {
        look.trailingSymbol = "chevron.right";
        look.trailingColor = {PanelTint::textTertiary, 1};
        look.trailingPointSize = 11;
    }
    look.separatorBelow = !isLast;
    return look;
}

std::array<MenuActionTileState, 4> actionTiles(bool meetingShieldEnabled,
                                               bool focusSpotlightEnabled, std::size_t pinCount) {
    // The values are matched to the tile's fields by position, so a field moved in the struct must
    // be moved here too. Glass Pin counts as on from the first pin: two pins read "2 pinned", none
    // reads "Capture card". Save Group is a single action and is never on.
    return {{
        {"shield.lefthalf.filled.badge.checkmark", "Meeting Shield",
         meetingShieldEnabled ? "Active" : "Clean desk", PanelTint::accentGreen,
         meetingShieldEnabled, PanelRequest::toggleMeetingShield},
        {"light.max", "Focus Dim", focusSpotlightEnabled ? "Active" : "Dim screen",
         PanelTint::accentOrange, focusSpotlightEnabled, PanelRequest::toggleFocusDim},
        {"pin.fill", "Glass Pin",
         pinCount > 0 ? std::to_string(pinCount) + " pinned" : "Capture card",
         PanelTint::accentBlue, pinCount > 0, PanelRequest::newGlassPin},
        {"viewfinder", "Save Group", "Capture open", PanelTint::accentBlue, false,
         PanelRequest::captureGroup},
    }};
}

MenuActionTileLook tileLook(const MenuActionTileState& tile, bool isHovered) {
    const auto accent = tile.accent;
    MenuActionTileLook look;
    // A tile that is on looks the same hovered or not; hover only lifts the fill of one that is
    // off, from 0.055 to 0.1.
    if (tile.isOn) {
        look.fill = {accent, 0.16};
        look.border = {accent, 0.45};
        look.symbol = {PanelTint::white, 1};
        look.symbolCircle = {accent, 1};
        look.detail = {accent, 1};
    } else {
        look.fill = {PanelTint::white, isHovered ? 0.1 : 0.055};
        look.border = {PanelTint::white, 0.09};
        look.symbol = {accent, 1};
        look.symbolCircle = {accent, 0.16};
        look.detail = {PanelTint::textSecondary, 1};
    }
    return look;
}

// Splits the cases as accessibilityNotice does, so both lead to the same request. When all works
// the request is none, which makes a click do nothing.
HotkeyStatusState hotkeyStatus(bool accessibilityGranted, bool eventTapActive) {
    if (accessibilityGranted && eventTapActive)
        return {true, "Hotkeys active", PanelTint::accentGreen, PanelTint::textSecondary,
                PanelRequest::none};
    if (accessibilityGranted)
        return {false, "Hotkeys paused", PanelTint::accentOrange, PanelTint::accentOrange,
                PanelRequest::relaunch};
    return {false, "Accessibility off", PanelTint::accentOrange, PanelTint::accentOrange,
            PanelRequest::openAccessibility};
}

// Moving from row A to row B may report B's entry before A's exit. The late exit then finds B
// hovered and leaves it, where clearing blindly would lose the highlight.
std::optional<Uuid> hoveredAfter(const std::optional<Uuid>& hovered, const Uuid& row,
                                 bool entered) {
    if (entered) return row;
    return hovered == row ? std::nullopt : hovered;
}

MenuBarPanelState state(const VantoryStore& store, MenuBarPanelPlatform platform) {
    MenuBarPanelState s;
    s.statusText = statusText(store.groups(), store.activeStickyGroupID());
    s.pills = pills(store.triggerMode());
    s.sessionNotice = sessionNotice(store.waylandSession());
    auto notice = accessibilityNotice(store.accessibilityGranted(), store.eventTapActive());
    // A desktop without the permission still has the relaunch case: the trigger's keys are
    // held by another program, as the Studio's card says.
    if (platform.hasAccessibilityPermission || (notice && notice->action == PanelRequest::relaunch))
        s.accessibilityNotice = std::move(notice);
    // Shown only where the platform has Stage Manager at all, whatever the store's flag says.
    s.stageManagerNotice = platform.hasStageManager && store.isStageManagerEnabled();
    s.rows = rows(store.groups(), store.activeStickyGroupID());
    s.tiles = actionTiles(store.meetingShieldEnabled(), store.focusSpotlightEnabled(),
                          store.pins().size());
    s.hotkey = hotkeyStatus(store.accessibilityGranted(), store.eventTapActive());
    return s;
}

} // namespace menupanel

// The first state is built before the connection is made, so the view has something to paint
// without waiting for a change. The model is the connection's context object, so Qt drops the
// connection when the model is destroyed.
MenuBarPanelModel::MenuBarPanelModel(VantoryStore& store, MenuBarPanelActions actions,
                                     MenuBarPanelPlatform platform)
    : store_(store), actions_(std::move(actions)), platform_(platform),
      state_(menupanel::state(store, platform)) {
    // Any announced change may touch what the panel shows; the state is compared before the
    // view is told, so unrelated changes cost one rebuild and no repaint.
    connect(&store_, &VantoryStore::changed, this, [this](int) { refresh(); });
}

// The new state is stored before the signal, so a listener that reads the model gets the new
// values. The comparison decides about repainting, so a field left out of it would not update the
// view by itself.
void MenuBarPanelModel::refresh() {
    auto next = menupanel::state(store_, platform_);
    if (next == state_) return;
    state_ = std::move(next);
    Q_EMIT changed();
}

// A repeated entry into the same row, or an exit from a row no longer hovered, changes nothing and
// sends no signal.
void MenuBarPanelModel::rowHover(const Uuid& row, bool entered) {
    auto next = menupanel::hoveredAfter(hoveredGroupID_, row, entered);
    if (next == hoveredGroupID_) return;
    hoveredGroupID_ = next;
    Q_EMIT changed();
}

// Searches the rows last built, not the store, so an id without a row, such as a group beyond the
// row limit, is ignored.
void MenuBarPanelModel::applyRow(const Uuid& row) {
    auto it = std::find_if(state_.rows.begin(), state_.rows.end(),
                           [&](const WorkspaceRowState& r) { return r.group.id == row; });
    if (it == state_.rows.end() || !actions_.applyGroup) return;
    // A copy: the request may close the panel and with it this model.
    auto group = it->group;
    actions_.applyGroup(group);
}

// Maps each request to its callback by pointer, so nothing is copied until one is known to be set.
// Applying a group has no case here because it needs the group itself and goes through applyRow.
void MenuBarPanelModel::request(PanelRequest request) {
    const std::function<void()>* action = nullptr;
    switch (request) {
    case PanelRequest::none:
        return;
    case PanelRequest::showWorkspacesWheel:
        action = &actions_.showWorkspacesWheel;
        break;
    case PanelRequest::showTacticalWheel:
        action = &actions_.showTacticalWheel;
        break;
    case PanelRequest::toggleMeetingShield:
        action = &actions_.toggleMeetingShield;
        break;
    case PanelRequest::toggleFocusDim:
        action = &actions_.toggleFocusDim;
        break;
    case PanelRequest::newGlassPin:
        action = &actions_.newGlassPin;
        break;
    case PanelRequest::captureGroup:
        action = &actions_.captureGroup;
        break;
    case PanelRequest::openStudio:
        action = &actions_.openStudio;
        break;
    case PanelRequest::openAccessibility:
        action = &actions_.openAccessibility;
        break;
    case PanelRequest::relaunch:
        action = &actions_.relaunch;
        break;
    case PanelRequest::openStageManagerSettings:
        action = &actions_.openStageManagerSettings;
        break;
    case PanelRequest::quit:
        action = &actions_.quit;
        break;
    }
    if (!action || !*action) return;
    // A copy, for the same reason as in applyRow.
    auto run = *action;
    // Stays the last statement: the model may be gone when it returns, so no member may be touched
    // after it.
    run();
}

// The status is worked out again from the store at the click, so the request fits the flags of
// that moment even if the painted state is older.
void MenuBarPanelModel::hotkeyStatusClicked() {
    request(menupanel::hotkeyStatus(store_.accessibilityGranted(), store_.eventTapActive()).action);
}

} // namespace vantory
