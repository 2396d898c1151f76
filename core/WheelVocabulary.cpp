/*
 * Maps the wheel's enums to their texts and back, and defines equality and hashing for the window
 * and slice types. Raw texts are turned back into enum values by scanning the list of cases and
 * comparing with rawValue(), so each spelling is written down once. Tactical texts come from a
 * single table indexed by the enum value. The equality operators and the hashes at the end form
 * pairs: values that compare equal must hash equal, so a change to one side needs the same change
 * on the other.
 */
#include "core/WheelVocabulary.h"

#include "core/Text.h"

namespace vantory {

namespace {

// The first match wins, so raw texts have to be distinct within an enum. Unknown or empty text
// gives none, which leaves the choice of a fallback to the caller.
template <typename E, std::size_t N>
std::optional<E> fromRaw(const std::array<E, N>& all, std::string_view raw) {
    for (E e : all)
        if (rawValue(e) == raw) return e;
    return std::nullopt;
}

bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // An absent text equals only another absent one; it differs from a text that is present but
    // empty. After this line both are present or both absent, so testing a alone is enough.
    if (a.has_value() != b.has_value()) return false;
    return !a || text::canonicallyEqual(*a, *b);
}

} // namespace

// ---- WheelRing ----

std::optional<WheelRing> wheelRingFromRaw(int raw) {
    // Comparing with the known cases instead of casting keeps out numbers such as 2 or −1, which a
    // cast would accept.
    for (WheelRing r : allWheelRings)
        if (rawValue(r) == raw) return r;
    return std::nullopt;
}

std::string_view title(WheelRing ring) {
    return ring == WheelRing::workspaces ? "Workspaces" : "Tactical";
}

std::string_view shortcutGlyph(WheelRing ring) {
    // The modifier as this desktop's keyboards name it, a space, RIGHTWARDS ARROW TO BAR.
    return ring == WheelRing::workspaces ? "Alt \u21E5" : "Ctrl \u21E5";
}

std::string_view sectionTitle(WheelRing ring) {
    return ring == WheelRing::workspaces ? "GROUPS" : "ACTIONS";
}

std::string_view hubSymbol(WheelRing ring) {
    return ring == WheelRing::workspaces ? "square.grid.2x2.fill" : "bolt.circle.fill";
}

// ---- WheelVisualStyle ----

std::string_view rawValue(WheelVisualStyle style) {
    // These spellings are the persisted form. Renaming one would make wheelVisualStyleFromRaw()
    // return none for settings saved earlier.
    return style == WheelVisualStyle::liquidOptic ? "liquidOptic" : "tacticalHUD";
}

std::optional<WheelVisualStyle> wheelVisualStyleFromRaw(std::string_view raw) {
    return fromRaw(allWheelVisualStyles, raw);
}

std::string_view title(WheelVisualStyle style) {
    return style == WheelVisualStyle::liquidOptic ? "Liquid Optic" : "Tactical HUD";
}

// ---- TriggerMode ----

std::string_view rawValue(TriggerMode mode) {
    // There is no default label, so compilers that check enum switches can point out a newly added
    // case. The empty text after the switch is reached only by a value outside the enum.
    switch (mode) {
    case TriggerMode::optionTab:
        return "optionTab";
    case TriggerMode::capsLock:
        return "capsLock";
    case TriggerMode::middleMouse:
        return "middleMouse";
    case TriggerMode::commandTabReplace:
        return "commandTabReplace";
    }
    return {};
}

std::optional<TriggerMode> triggerModeFromRaw(std::string_view raw) {
    return fromRaw(allTriggerModes, raw);
}

std::string_view title(TriggerMode mode) {
    switch (mode) {
    // The shown name differs from the raw one on purpose: the stored spelling stays put while the
    // label names the keys of this desktop.
    case TriggerMode::optionTab:
        return "Alt + Tab";
    case TriggerMode::capsLock:
        return "Hold Caps Lock";
    case TriggerMode::middleMouse:
        return "Middle Mouse Click";
    case TriggerMode::commandTabReplace:
        return "Replace Super + Tab";
    }
    return {};
}

std::string_view hint(TriggerMode mode) {
    switch (mode) {
    case TriggerMode::optionTab:
        return "Hold Alt + Tab for Workspaces, flick, release Alt. Hold Ctrl + Tab for Tactical.";
    case TriggerMode::capsLock:
        return "Hold Caps Lock for Workspaces, flick, release. Use Ctrl + Tab for Tactical.";
    case TriggerMode::middleMouse:
        return "Hold middle click for Workspaces, flick, release. Use Ctrl + Tab for Tactical.";
    case TriggerMode::commandTabReplace:
        // The switcher replaced here is the desktop's own window switcher.
        return "Hold Super + Tab for Workspaces instead of the window switcher. Use Ctrl + Tab for "
               "Tactical.";
    }
    return {};
}

// ---- TacticalActionKind ----

namespace {

// All five columns have the same type, so the compiler cannot notice two swapped entries in a row.
// The views point at string literals, which live as long as the program.
struct TacticalTexts {
    std::string_view raw, title, subtitle, symbol, accent;
};

const TacticalTexts& textsOf(TacticalActionKind kind) {
    // Rows stand in the order of the enum's cases, because the numeric value of the case is the
    // row index: glassPin is 2 and so reads the third row.
    static constexpr TacticalTexts table[] = {
        {"meetingShield", "Meeting Shield", "Hide clutter \u00B7 Mute mic \u00B7 Clean layout",
         "shield.lefthalf.filled.badge.checkmark", "#34D399"},
        {"focusSpotlight", "Focus Dim", "Cinema dim everything outside group", "light.max",
         "#FBBF24"},
        {"glassPin", "Glass Pin", "Capture region as floating glass card", "pin.fill", "#38BDF8"},
        {"quickDrop", "Drop & Pack", "Compress images or zip dropped files", "arrow.down.doc.fill",
         "#F472B6"},
        {"aiAgentJump", "AI Agents", "Jump to waiting Claude / Codex session", "cpu.fill",
         "#A78BFA"},
        {"rescueWindows", "Reset Layout", "Detach sticky lock & center window",
         "arrow.uturn.backward.circle.fill", "#94A3B8"},
    };
    // Catches a case added without its row, but only by count; the order of the rows is not
    // checked.
    static_assert(std::size(table) == allTacticalActionKinds.size());
    return table[static_cast<std::size_t>(kind)];
}

} // namespace

std::string_view rawValue(TacticalActionKind kind) {
    return textsOf(kind).raw;
}

std::optional<TacticalActionKind> tacticalActionKindFromRaw(std::string_view raw) {
    return fromRaw(allTacticalActionKinds, raw);
}

std::string_view title(TacticalActionKind kind) {
    return textsOf(kind).title;
}
std::string_view subtitle(TacticalActionKind kind) {
    return textsOf(kind).subtitle;
}
std::string_view symbolName(TacticalActionKind kind) {
    return textsOf(kind).symbol;
}
std::string_view accentHex(TacticalActionKind kind) {
    return textsOf(kind).accent;
}

// ---- LiveWindowItem ----

std::string LiveWindowItem::id() const {
    // The hyphen keeps pairs apart that would otherwise run together: pid 1 with window 23 gives
    // "1-23", pid 12 with window 3 gives "12-3".
    return std::to_string(pid) + "-" + std::to_string(windowID);
}

bool operator==(const LiveWindowItem& a, const LiveWindowItem& b) {
    // The integers come first, so different windows are usually told apart before any text is
    // compared.
    return a.windowID == b.windowID && a.pid == b.pid &&
           text::canonicallyEqual(a.bundleID, b.bundleID) &&
           text::canonicallyEqual(a.appName, b.appName) &&
           text::canonicallyEqual(a.title, b.title) &&
           a.axFrame.standardized() == b.axFrame.standardized();
}

// ---- WheelSliceModel ----

bool operator==(const WheelSliceModel& a, const WheelSliceModel& b) {
    // Every field takes part, so a change of badge or active flag alone already makes two slices
    // unequal.
    return text::canonicallyEqual(a.id, b.id) && a.keyNumber == b.keyNumber &&
           text::canonicallyEqual(a.title, b.title) &&
           text::canonicallyEqual(a.subtitle, b.subtitle) &&
           text::canonicallyEqual(a.symbolName, b.symbolName) &&
           text::canonicallyEqual(a.accentHex, b.accentHex) && sameText(a.badgeText, b.badgeText) &&
           a.isActive == b.isActive && a.payload == b.payload;
}

} // namespace vantory

using namespace vantory;

std::size_t std::hash<LiveWindowItem>::operator()(const LiveWindowItem& item) const noexcept {
    std::size_t h = 0;
    hashing::combine(h, item.windowID);
    // Going through the unsigned 32-bit type first keeps a negative pid from being sign-extended
    // when std::size_t is wider.
    hashing::combine(h, static_cast<std::size_t>(static_cast<std::uint32_t>(item.pid)));
    hashing::combine(h, hashing::ofText(item.bundleID));
    hashing::combine(h, hashing::ofText(item.appName));
    hashing::combine(h, hashing::ofText(item.title));
    // Equality compares standardised frames, so the hash has to use them too. Otherwise one area
    // written with a negative width and again with a positive one would be equal yet hash
    // differently.
    const Rect frame = item.axFrame.standardized();
    hashing::combine(h, hashing::ofDouble(frame.x));
    hashing::combine(h, hashing::ofDouble(frame.y));
    hashing::combine(h, hashing::ofDouble(frame.width));
    hashing::combine(h, hashing::ofDouble(frame.height));
    return h;
}

std::size_t
std::hash<WheelSlicePayload>::operator()(const WheelSlicePayload& payload) const noexcept {
    // Starting from the index of the alternative separates the two cases that carry no data, 2 for
    // saving the layout and 3 for the editor. At most one of the two tests below then adds a
    // carried value.
    std::size_t h = payload.value.index();
    if (const auto* group = payload.group())
        hashing::combine(h, std::hash<WorkspaceGroup>{}(*group));
    if (const auto kind = payload.tacticalKind())
        hashing::combine(h, std::hash<std::string_view>{}(rawValue(*kind)));
    return h;
}

std::size_t std::hash<WheelSliceModel>::operator()(const WheelSliceModel& s) const noexcept {
    std::size_t h = 0;
    hashing::combine(h, hashing::ofText(s.id));
    // The added 1 keeps key 0 apart from no key at all: absent gives 0, key 0 gives 1 and key 1
    // gives 32.
    hashing::combine(h, s.keyNumber ? static_cast<std::size_t>(*s.keyNumber) * 31 + 1 : 0);
    hashing::combine(h, hashing::ofText(s.title));
    hashing::combine(h, hashing::ofText(s.subtitle));
    hashing::combine(h, hashing::ofText(s.symbolName));
    hashing::combine(h, hashing::ofText(s.accentHex));
    hashing::combine(h, hashing::ofOptionalText(s.badgeText));
    hashing::combine(h, s.isActive ? 1 : 2);
    hashing::combine(h, std::hash<WheelSlicePayload>{}(s.payload));
    return h;
}
