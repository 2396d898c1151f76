/*
 * Holds the fixed facts about agent kinds and statuses and looks them up. A kind's value is its
 * row in kindTable, from which the raw name, display name, colour and host list are read; going
 * back from a raw name searches the same rows. A host's bundle id leads through
 * linuxDesktopIdentifiers to desktop-entry ids. The tables are compile-time constants, so the
 * views and spans handed out stay valid for the life of the program. hashValue folds a session
 * record into one number for hashed containers.
 */
#include "core/AgentVocabulary.h"

namespace vantory {

namespace {

struct KindEntry {
    std::string_view raw;
    std::string_view displayName;
    std::string_view accentHex;
    std::span<const std::string_view> hosts;
};

constexpr std::string_view claudeHosts[] = {"com.anthropic.claudefordesktop",
                                            ghosttyBundleIdentifier, "com.googlecode.iterm2",
                                            "com.apple.Terminal"};
constexpr std::string_view codexHosts[] = {"com.openai.codex", ghosttyBundleIdentifier,
                                           "com.apple.Terminal"};
constexpr std::string_view cursorHosts[] = {"com.todesktop.230313mzl4w4u92"};
constexpr std::string_view antigravityHosts[] = {"com.google.antigravity"};

// Indexed by the enumeration's declaration order.
constexpr KindEntry kindTable[] = {
    {"claudeCode", "Claude Code", "#FB923C", claudeHosts},
    {"codex", "Codex", "#34D399", codexHosts},
    {"cursor", "Cursor", "#38BDF8", cursorHosts},
    {"antigravity", "Antigravity", "#A78BFA", antigravityHosts},
};

// Ghostty is listed here too, so a lookup of the system terminal also offers it, while its own
// bundle id leads to it alone.
constexpr std::string_view terminalDesktopIds[] = {"debian-xterm",
                                                   "xterm",
                                                   "debian-uxterm",
                                                   "org.gnome.Terminal",
                                                   "org.gnome.Console",
                                                   "org.kde.konsole",
                                                   "xfce4-terminal",
                                                   "Alacritty",
                                                   "kitty",
                                                   "org.wezfurlong.wezterm",
                                                   "com.gexperts.Tilix",
                                                   "terminator",
                                                   "rxvt-unicode",
                                                   "urxvt",
                                                   "st",
                                                   "simple-terminal",
                                                   ghosttyBundleIdentifier,
                                                   "lxterminal",
                                                   "mate-terminal",
                                                   "qterminal",
                                                   "foot",
                                                   "io.elementary.terminal",
                                                   "deepin-terminal"};
constexpr std::string_view ghosttyDesktopIds[] = {ghosttyBundleIdentifier};
constexpr std::string_view claudeDesktopIds[] = {"claude-desktop", "Claude"};
constexpr std::string_view cursorDesktopIds[] = {"cursor", "co.anysphere.cursor"};
constexpr std::string_view antigravityDesktopIds[] = {"antigravity"};

// Needs one of the four declared kinds, as the index is not checked. cursor has the value 2 and so
// reads the third row; a new or moved enumerator needs the same change in kindTable.
const KindEntry& entry(CodingAgentKind kind) {
    return kindTable[static_cast<std::size_t>(kind)];
}

void combine(std::size_t& seed, std::size_t value) {
    // The shifted seed makes the order of the calls count, so two fields that swap their texts
    // normally give another hash, which a plain exclusive-or would not.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

std::string_view rawValue(CodingAgentKind kind) {
    return entry(kind).raw;
}

std::optional<CodingAgentKind> codingAgentKindFromRaw(std::string_view raw) {
    // allCodingAgentKinds must name every kind, or the raw name of a missing one would not be
    // found here.
    for (auto kind : allCodingAgentKinds)
        if (entry(kind).raw == raw) return kind;
    return std::nullopt;
}

std::string_view displayName(CodingAgentKind kind) {
    return entry(kind).displayName;
}
std::string_view accentHex(CodingAgentKind kind) {
    return entry(kind).accentHex;
}
std::span<const std::string_view> appBundleIdentifiers(CodingAgentKind kind) {
    return entry(kind).hosts;
}

std::span<const std::string_view> linuxDesktopIdentifiers(std::string_view bundleID) {
    if (bundleID == "com.apple.Terminal") return terminalDesktopIds;
    if (bundleID == ghosttyBundleIdentifier) return ghosttyDesktopIds;
    if (bundleID == "com.anthropic.claudefordesktop") return claudeDesktopIds;
    if (bundleID == "com.todesktop.230313mzl4w4u92") return cursorDesktopIds;
    if (bundleID == "com.google.antigravity") return antigravityDesktopIds;
    // Ids without a line above, such as "com.openai.codex", give an empty span, which callers have
    // to expect.
    return {};
}

std::optional<CodingAgentStatus> codingAgentStatusFromRaw(int raw) {
    // The bounds are the first and last enumerators; a status added after them needs the upper one
    // raised, or its raw value is refused.
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<CodingAgentStatus>(raw);
}

std::string_view label(CodingAgentStatus status) {
    switch (status) {
    case CodingAgentStatus::needsInput:
        return "WAITING";
    case CodingAgentStatus::working:
        return "RUNNING";
    case CodingAgentStatus::finished:
        return "DONE";
    case CodingAgentStatus::idle:
        return "IDLE";
    }
    // Reached only by a value outside the enumeration, such as a cast integer.
    return "IDLE";
}

std::size_t hashValue(const AgentSessionInfo& s) {
    // Takes in the same seven fields that == compares, so equal sessions hash alike. A field added
    // to the record joins == by itself but has to be added here by hand.
    std::hash<std::string_view> text;
    std::size_t seed = text(s.id);
    combine(seed, text(rawValue(s.kind)));
    combine(seed, text(s.projectName));
    combine(seed, text(s.detail));
    combine(seed, std::hash<int>{}(rawValue(s.status)));
    combine(seed, std::hash<long long>{}(s.updatedAt.time_since_epoch().count()));
    combine(seed, text(s.folder));
    return seed;
}

} // namespace vantory
