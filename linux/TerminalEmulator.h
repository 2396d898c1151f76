#pragma once

// The user's terminal emulator, which stands for the system terminal of the workspaces: Debian's
// x-terminal-emulator, else $TERMINAL, else the first installed of a few well-known terminals.
// A generated session script runs in it through the terminal's execute option, as an argument
// vector; it runs with zsh where zsh is installed and with the POSIX shell elsewhere.

#include "core/TerminalEmulators.h"
#include "linux/DesktopEntries.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantory {

// The identifier the workspaces know the system terminal by.
inline constexpr std::string_view systemTerminalBundleID = "com.apple.Terminal";

struct TerminalEmulator {
    // The terminal's program (as found in PATH) and the arguments that go before anything else.
    std::vector<std::string> argv;
};

// Looks in PATH (and $TERMINAL) the way a user's desktop does; none when no terminal is found.
std::optional<TerminalEmulator> findTerminalEmulator();

// The options that make the terminal run a command: "-e" for most, "--" for GNOME's,
// "-x" for Xfce's, none for kitty.
std::vector<std::string> executeOption(std::string_view program);

// The command up to and including its program: what is left of a desktop entry's command to
// which the driving arguments are added (its own options, such as a folder of its own, would
// clash with them).
std::vector<std::string> commandUpToProgram(std::vector<std::string> argv);

// The emulator the program of a command is (looked up through links); null for none known.
const TerminalEmulatorDriving* programDriving(const std::vector<std::string>& terminalArgv);

// How the terminal a command starts is driven: the emulator its program is (looked up through
// links, as x-terminal-emulator is one), else the one the desktop id names; null for neither.
const TerminalEmulatorDriving* terminalDriving(const std::vector<std::string>& terminalArgv,
                                               std::string_view desktopId);

// The installed terminal emulators of these entries: those in the TerminalEmulator category and
// those that start x-terminal-emulator, each with the driving of its program. Looks programs up
// in PATH: not for the main thread.
InstalledTerminalEmulators installedTerminalEmulators(const std::vector<DesktopEntry>& entries);

// The whole argument vector that opens a terminal window in the folder, running the script. A
// terminal the program knows (driving, when its command runs that emulator) is given the folder
// and the command its own way; another gets the script through executeOption and finds the
// folder through the script. shellVariable is $SHELL (none when unset): the script starts
// the user's shell from it, so an unset one is filled with the login shell.
std::vector<std::string> terminalCommandForScript(const std::vector<std::string>& terminalArgv,
                                                  const TerminalEmulatorDriving* driving,
                                                  const std::optional<std::string>& folder,
                                                  const std::string& script,
                                                  const std::optional<std::string>& shellVariable);

} // namespace vantory
