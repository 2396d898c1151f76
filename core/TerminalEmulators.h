#pragma once

// The terminal emulators of the desktop that a slot can hold besides the five with identifiers of
// their own: which desktop entries and programs are which emulator, and the arguments that make
// each one start in a folder and run a command. The command is always a program and its
// arguments (a shell and a script file); it reaches the terminal as separate arguments, or, for
// a terminal that takes only one command text, as shell-quoted words.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantory {

struct TerminalEmulatorDriving {
    // How the folder is given.
    enum class Folder {
        none,     // not at all: the session script changes into it
        joined,   // one argument, option and folder together ("--working-directory=/x")
        separate, // the option, then the folder
    };
    // How the command is given.
    enum class Command {
        words, // after the option (when there is one), each word an argument
        text,  // the option, then one argument of shell-quoted words
    };

    std::string_view name;                    // the program it is known by
    std::vector<std::string_view> desktopIds; // lower case
    std::vector<std::string_view> programs;
    std::vector<std::string_view> leading; // arguments before everything else
    Folder folder = Folder::none;
    std::string_view folderOption;
    Command command = Command::words;
    std::string_view commandOption;
};

// Every emulator the program knows how to drive.
const std::vector<TerminalEmulatorDriving>& knownTerminalEmulators();
// By desktop id, ignoring ASCII case.
const TerminalEmulatorDriving* terminalEmulatorForDesktopId(std::string_view desktopId);
// By the base name of the program a desktop entry or a link starts.
const TerminalEmulatorDriving* terminalEmulatorForProgram(std::string_view program);

// Terminal emulators the installed applications name beyond the table above (desktop entries in
// the TerminalEmulator category, or starting the system's x-terminal-emulator), by bundle
// identifier in lower case, each with the driving of the program it starts: null when that
// program is none the table knows, so that it cannot be given a folder and a command.
using InstalledTerminalEmulators =
    std::map<std::string, const TerminalEmulatorDriving*, std::less<>>;

// The installed terminal emulators one source of installed applications publishes for
// terminalAppKind and terminalCanBeDriven to see, until it publishes others or goes. Sources
// are few (the desktop's one index); what any of them publishes counts. Any thread.
class TerminalEmulatorPublication {
public:
    TerminalEmulatorPublication();
    ~TerminalEmulatorPublication();
    TerminalEmulatorPublication(const TerminalEmulatorPublication&) = delete;
    TerminalEmulatorPublication& operator=(const TerminalEmulatorPublication&) = delete;
    void publish(InstalledTerminalEmulators emulators);

private:
    std::uint64_t id_;
};

// What all sources published, merged (the first source wins for an identifier two publish).
std::shared_ptr<const InstalledTerminalEmulators> publishedTerminalEmulators();

// The arguments after the terminal's program that open it in the folder running the command.
std::vector<std::string> terminalEmulatorArguments(const TerminalEmulatorDriving& driving,
                                                   const std::optional<std::string>& folder,
                                                   const std::vector<std::string>& command);

} // namespace vantory
