#pragma once

// The terminals whose slots can carry a working folder and startup commands, recognised by
// bundle identifier, with the fixed data each launch needs: five with identifiers of their own,
// and the terminal emulators of the desktop (known by their desktop ids), which are one kind.

#include "core/TerminalEmulators.h"

#include <array>
#include <optional>
#include <string_view>

namespace vantory {

enum class TerminalAppKind { appleTerminal, warp, warpPreview, iterm2, ghostty, emulator };

inline constexpr std::array<TerminalAppKind, 6> allTerminalAppKinds{
    TerminalAppKind::appleTerminal, TerminalAppKind::warp,    TerminalAppKind::warpPreview,
    TerminalAppKind::iterm2,        TerminalAppKind::ghostty, TerminalAppKind::emulator};

// Lower-cases the identifier (no trimming) and matches it exactly; Warp Dev counts as Warp Preview,
// and the desktop id of every known terminal emulator, and every installed one, is `emulator`.
std::optional<TerminalAppKind> terminalAppKind(std::string_view bundleID,
                                               const InstalledTerminalEmulators& installed);
// With the installed terminal emulators published so far.
std::optional<TerminalAppKind> terminalAppKind(std::string_view bundleID);
// Whether a session of the terminal can be opened in a folder running a command: false only for
// an installed emulator whose program takes options the program does not know.
bool terminalCanBeDriven(std::string_view bundleID, const InstalledTerminalEmulators& installed);
bool terminalCanBeDriven(std::string_view bundleID);
// Exactly one of the raw values, case-sensitive.
std::optional<TerminalAppKind> terminalAppKindFromRaw(std::string_view raw);

std::string_view rawValue(TerminalAppKind kind);
// For `emulator`, xterm's desktop entry stands for all of them.
std::string_view bundleIdentifier(TerminalAppKind kind);
std::string_view displayName(TerminalAppKind kind);
// The scheme of Warp's URLs; none for the others.
std::optional<std::string_view> urlScheme(TerminalAppKind kind);
// Warp's launch configurations folder, relative to the home folder; none for the others.
std::optional<std::string_view> launchConfigurationsPath(TerminalAppKind kind);

} // namespace vantory
