#pragma once

// The words the wheel, the tactical actions, the menu panel, the Studio and the store share:
// rings, looks and triggers of the wheel, the tactical actions, an on-screen window, and what a
// slice shows and does. Every text, symbol and colour lives here so the same words appear
// everywhere. Making a case from a raw value is an exact, case-sensitive match.

#include "core/Geometry.h"
#include "core/WorkspaceModel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vantory {

// ---- WheelRing: which ring the wheel shows; raw value an integer ----

enum class WheelRing : int { workspaces = 0, tactical = 1 };

inline constexpr std::array<WheelRing, 2> allWheelRings{WheelRing::workspaces, WheelRing::tactical};

constexpr int rawValue(WheelRing ring) {
    return static_cast<int>(ring);
}
std::optional<WheelRing> wheelRingFromRaw(int raw);
std::string_view title(WheelRing ring);
std::string_view shortcutGlyph(WheelRing ring);
std::string_view sectionTitle(WheelRing ring);
std::string_view hubSymbol(WheelRing ring);
constexpr WheelRing other(WheelRing ring) {
    return ring == WheelRing::workspaces ? WheelRing::tactical : WheelRing::workspaces;
}

// ---- WheelVisualStyle: the wheel's look; persisted as its raw value ----

enum class WheelVisualStyle { liquidOptic, tacticalHUD };

inline constexpr std::array<WheelVisualStyle, 2> allWheelVisualStyles{
    WheelVisualStyle::liquidOptic, WheelVisualStyle::tacticalHUD};

std::string_view rawValue(WheelVisualStyle style);
std::optional<WheelVisualStyle> wheelVisualStyleFromRaw(std::string_view raw);
std::string_view title(WheelVisualStyle style);

// ---- TriggerMode: how the workspaces wheel is triggered; persisted as its raw value ----

enum class TriggerMode { optionTab, capsLock, middleMouse, commandTabReplace };

inline constexpr std::array<TriggerMode, 4> allTriggerModes{
    TriggerMode::optionTab, TriggerMode::capsLock, TriggerMode::middleMouse,
    TriggerMode::commandTabReplace};

std::string_view rawValue(TriggerMode mode);
std::optional<TriggerMode> triggerModeFromRaw(std::string_view raw);
std::string_view title(TriggerMode mode);
std::string_view hint(TriggerMode mode);

// ---- TacticalActionKind: the six one-shot desktop actions ----

enum class TacticalActionKind {
    meetingShield,
    focusSpotlight,
    glassPin,
    quickDrop,
    aiAgentJump,
    rescueWindows
};

inline constexpr std::array<TacticalActionKind, 6> allTacticalActionKinds{
    TacticalActionKind::meetingShield, TacticalActionKind::focusSpotlight,
    TacticalActionKind::glassPin,      TacticalActionKind::quickDrop,
    TacticalActionKind::aiAgentJump,   TacticalActionKind::rescueWindows};

std::string_view rawValue(TacticalActionKind kind);
std::optional<TacticalActionKind> tacticalActionKindFromRaw(std::string_view raw);
std::string_view title(TacticalActionKind kind);
std::string_view subtitle(TacticalActionKind kind);
std::string_view symbolName(TacticalActionKind kind);
std::string_view accentHex(TacticalActionKind kind);

// ---- LiveWindowItem: one on-screen window of another application ----

struct LiveWindowItem {
    std::uint32_t windowID = 0;
    std::int32_t pid = 0;
    std::string bundleID;
    std::string appName;
    std::string title;
    Rect axFrame; // top-left screen coordinates

    // "pid-windowID": the same window keeps its identity when its title or frame change.
    std::string id() const;

    // Frames compare in standardised form (non-negative size).
    friend bool operator==(const LiveWindowItem& a, const LiveWindowItem& b);
};

// ---- WheelSlicePayload: what releasing the trigger on a slice does ----

struct WheelSlicePayload {
    struct Workspace {
        WorkspaceGroup group;
        friend bool operator==(const Workspace&, const Workspace&) = default;
    };
    struct Tactical {
        TacticalActionKind kind = TacticalActionKind::meetingShield;
        friend bool operator==(const Tactical&, const Tactical&) = default;
    };
    struct SaveCurrentLayout {
        friend bool operator==(const SaveCurrentLayout&, const SaveCurrentLayout&) = default;
    };
    struct OpenEditor {
        friend bool operator==(const OpenEditor&, const OpenEditor&) = default;
    };

    // In the order of the alternatives below, so a switch over kind() covers every case.
    enum class Kind { workspace, tactical, saveCurrentLayout, openEditor };

    std::variant<Workspace, Tactical, SaveCurrentLayout, OpenEditor> value;

    static WheelSlicePayload workspace(WorkspaceGroup group) {
        return {Workspace{std::move(group)}};
    }
    static WheelSlicePayload tactical(TacticalActionKind kind) { return {Tactical{kind}}; }
    static WheelSlicePayload saveCurrentLayout() { return {SaveCurrentLayout{}}; }
    static WheelSlicePayload openEditor() { return {OpenEditor{}}; }

    Kind kind() const { return static_cast<Kind>(value.index()); }
    // The carried values; null or none for the other cases.
    const WorkspaceGroup* group() const {
        const auto* w = std::get_if<Workspace>(&value);
        return w ? &w->group : nullptr;
    }
    std::optional<TacticalActionKind> tacticalKind() const {
        const auto* t = std::get_if<Tactical>(&value);
        return t ? std::optional(t->kind) : std::nullopt;
    }

    friend bool operator==(const WheelSlicePayload&, const WheelSlicePayload&) = default;
};

// ---- WheelSliceModel: one slice as shown on the wheel; built on demand, never stored ----

struct WheelSliceModel {
    std::string id;
    std::optional<int> keyNumber;
    std::string title;
    std::string subtitle;
    std::string symbolName;
    std::string accentHex;
    std::optional<std::string> badgeText;
    bool isActive = false;
    WheelSlicePayload payload;

    friend bool operator==(const WheelSliceModel& a, const WheelSliceModel& b);
};

} // namespace vantory

template <> struct std::hash<vantory::LiveWindowItem> {
    std::size_t operator()(const vantory::LiveWindowItem& item) const noexcept;
};
template <> struct std::hash<vantory::WheelSlicePayload> {
    std::size_t operator()(const vantory::WheelSlicePayload& payload) const noexcept;
};
template <> struct std::hash<vantory::WheelSliceModel> {
    std::size_t operator()(const vantory::WheelSliceModel& slice) const noexcept;
};
