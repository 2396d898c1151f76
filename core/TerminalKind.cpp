/*
 * Turns bundle identifiers and raw strings into a terminal kind, and a kind into its fixed data.
 * Recognition tries a small identifier table first, then the known emulators and the installed
 * ones handed in. The overloads without a map fetch the published one at each call, so the same
 * identifier can get another answer after a source publishes. The accessors at the end read one
 * constant table indexed by the kind.
 */
#include "core/TerminalKind.h"

#include "core/TerminalEmulators.h"
#include "core/Text.h"

#include <string>

namespace vantory {

namespace {

// The views point at string literals, so what the accessors return stays valid for the whole run.
struct KindData {
    TerminalAppKind kind;
    std::string_view raw;
    std::string_view bundleID;
    std::string_view name;
    std::optional<std::string_view> scheme;
    std::optional<std::string_view> configPath;
};

// Rows must stand in the order of TerminalAppKind, since dataOf indexes by the enumerator's value
// without a check. A kind added in the middle of one and not the other would shift the data of
// those after it.
constexpr std::array<KindData, 6> kKinds{{
    {TerminalAppKind::appleTerminal, "appleTerminal", "com.apple.Terminal", "Terminal", {}, {}},
    {TerminalAppKind::warp, "warp", "dev.warp.Warp-Stable", "Warp", "warp",
     ".warp/launch_configurations"},
    {TerminalAppKind::warpPreview, "warpPreview", "dev.warp.Warp-Preview", "Warp Preview",
     "warppreview", ".warp-preview/launch_configurations"},
    {TerminalAppKind::iterm2, "iterm2", "com.googlecode.iterm2", "iTerm2", {}, {}},
    {TerminalAppKind::ghostty, "ghostty", "com.mitchellh.ghostty", "Ghostty", {}, {}},
    {TerminalAppKind::emulator, "terminalEmulator", "debian-xterm", "Terminal emulator", {}, {}},
}};

const KindData& dataOf(TerminalAppKind kind) {
    return kKinds[static_cast<std::size_t>(kind)];
}

} // namespace

std::optional<TerminalAppKind> terminalAppKind(std::string_view bundleID,
                                               const InstalledTerminalEmulators& installed) {
    // Keys are lower case because they are compared with the lowered identifier. Two of them lead
    // to warpPreview, so the way back is not exact: "dev.warp.warp-dev" gives warpPreview, whose
    // bundleIdentifier is "dev.warp.Warp-Preview".
    static constexpr std::array<std::pair<std::string_view, TerminalAppKind>, 6> kIdentifiers{{
        {"com.apple.terminal", TerminalAppKind::appleTerminal},
        {"dev.warp.warp-stable", TerminalAppKind::warp},
        {"dev.warp.warp-preview", TerminalAppKind::warpPreview},
        {"dev.warp.warp-dev", TerminalAppKind::warpPreview},
        {"com.googlecode.iterm2", TerminalAppKind::iterm2},
        {"com.mitchellh.ghostty", TerminalAppKind::ghostty},
    }};
    // Every identifier in the table is ASCII, so ASCII lower-casing matches what a full Unicode
    // lower-casing would.
    const std::string lower = text::asciiLowercased(bundleID);
    // These come first, so an installed entry with one of these identifiers cannot turn it into an
    // emulator.
    for (const auto& [id, kind] : kIdentifiers)
        if (lower == id) return kind;
    // An installed emulator counts even when its driving is null; terminalCanBeDriven tells those
    // apart.
    if (terminalEmulatorForDesktopId(lower) || installed.contains(lower))
        return TerminalAppKind::emulator;
    return std::nullopt;
}

std::optional<TerminalAppKind> terminalAppKind(std::string_view bundleID) {
    // The temporary shared pointer lives until the call returns, which keeps the map alive even if
    // another thread publishes meanwhile.
    return terminalAppKind(bundleID, *publishedTerminalEmulators());
}

bool terminalCanBeDriven(std::string_view bundleID, const InstalledTerminalEmulators& installed) {
    // An identifier that is no terminal at all also gets true here, as an empty optional differs
    // from emulator. Callers that care must ask for the kind too.
    if (terminalAppKind(bundleID, installed) != TerminalAppKind::emulator) return true;
    // What the desktop says of its entry wins over the table: the entry may start another
    // program than its name suggests.
    const auto found = installed.find(text::asciiLowercased(bundleID));
    // An emulator missing from the map was recognised by its desktop id in the table, so its
    // driving is known.
    return found == installed.end() || found->second != nullptr;
}

bool terminalCanBeDriven(std::string_view bundleID) {
    return terminalCanBeDriven(bundleID, *publishedTerminalEmulators());
}

std::optional<TerminalAppKind> terminalAppKindFromRaw(std::string_view raw) {
    for (const auto& d : kKinds)
        if (d.raw == raw) return d.kind;
    return std::nullopt;
}

std::string_view rawValue(TerminalAppKind kind) {
    return dataOf(kind).raw;
}
std::string_view bundleIdentifier(TerminalAppKind kind) {
    return dataOf(kind).bundleID;
}
std::string_view displayName(TerminalAppKind kind) {
    return dataOf(kind).name;
}
std::optional<std::string_view> urlScheme(TerminalAppKind kind) {
    return dataOf(kind).scheme;
}
std::optional<std::string_view> launchConfigurationsPath(TerminalAppKind kind) {
    return dataOf(kind).configPath;
}

} // namespace vantory
