/*
 * Finds a terminal emulator and builds the argument vector that runs a session script in it. A
 * terminal is recognised by its program's base name, first as written and then with links
 * resolved; a recognised one gets arguments made for it, another gets a generic execute option
 * followed by the command. Commands are passed as separate words, so paths with spaces need no
 * quoting.
 */
#include "linux/TerminalEmulator.h"

#include "core/TerminalKind.h"
#include "linux/DesktopEntries.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace vantory {

namespace {

// GLib allocates the found path, so it must be released with g_free and not with delete.
struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};

std::optional<std::string> inPath(const std::string& program) {
    if (program.empty()) return std::nullopt;
    std::unique_ptr<char, GFreeDeleter> found(g_find_program_in_path(program.c_str()));
    if (!found) return std::nullopt;
    return std::string(found.get());
}

std::string loginShell() {
    // The entry belongs to the C library and may be overwritten by a later lookup; returning a
    // std::string copies the shell out of it. A shell that is missing on disk counts as none.
    if (const passwd* pw = ::getpwuid(::getuid());
        pw && pw->pw_shell && *pw->pw_shell && std::filesystem::exists(pw->pw_shell))
        return pw->pw_shell;
    return "/bin/sh";
}

} // namespace

std::optional<TerminalEmulator> findTerminalEmulator() {
    if (auto debian = inPath("x-terminal-emulator")) return TerminalEmulator{{*debian}};
    if (const char* chosen = std::getenv("TERMINAL"); chosen && *chosen) {
        gint argc = 0;
        gchar** argv = nullptr;
        // Splits by shell quoting rules without running a shell, so "kitty --single-instance"
        // keeps its option as a second word. Blank text fails to parse, hence there is a first
        // word on success. When parsing fails or the program is not found, the search goes on with
        // the known names.
        if (g_shell_parse_argv(chosen, &argc, &argv, nullptr)) {
            std::vector<std::string> words(argv, argv + argc);
            g_strfreev(argv);
            if (auto program = inPath(words.front())) {
                words.front() = *program;
                return TerminalEmulator{std::move(words)};
            }
        }
    }
    for (const char* known :
         {"xterm", "gnome-terminal", "konsole", "xfce4-terminal", "alacritty", "kitty", "urxvt"})
        if (auto program = inPath(known)) return TerminalEmulator{{*program}};
    return std::nullopt;
}

std::vector<std::string> executeOption(std::string_view program) {
    // Links are not followed here: "/usr/bin/kitty" counts as kitty, but a link under another name
    // gets "-e".
    const std::string name = std::filesystem::path(program).filename().string();
    if (name == "gnome-terminal" || name == "kgx" || name == "ptyxis") return {"--"};
    if (name == "xfce4-terminal") return {"-x"};
    if (name == "kitty") return {};
    return {"-e"};
}

namespace {

// The base name of the program a path or command name runs, through links.
std::string programName(const std::string& program) {
    std::string path = program;
    if (program.find('/') == std::string::npos)
        if (auto found = inPath(program)) path = *found;
    // With the error code, a path that cannot be resolved yields its own base name instead of an
    // exception. A link x-terminal-emulator that leads to /usr/bin/xterm yields "xterm".
    std::error_code ec;
    const auto real = std::filesystem::canonical(path, ec);
    return (ec ? std::filesystem::path(path) : real).filename().string();
}

} // namespace

std::vector<std::string> commandUpToProgram(std::vector<std::string> argv) {
    const std::size_t at = programIndex(argv);
    // A command in which no program is found stays whole.
    if (at < argv.size()) argv.resize(at + 1);
    return argv;
}

const TerminalEmulatorDriving* programDriving(const std::vector<std::string>& terminalArgv) {
    const std::size_t at = programIndex(terminalArgv);
    if (at >= terminalArgv.size()) return nullptr;
    const std::string& program = terminalArgv[at];
    // The name as written comes first, so a link that bears a known name is driven by that name,
    // whatever its target is called.
    const std::string named = std::filesystem::path(program).filename().string();
    if (const auto* known = terminalEmulatorForProgram(named)) return known;
    return terminalEmulatorForProgram(programName(program));
}

const TerminalEmulatorDriving* terminalDriving(const std::vector<std::string>& terminalArgv,
                                               std::string_view desktopId) {
    if (const auto* known = programDriving(terminalArgv)) return known;
    return terminalEmulatorForDesktopId(desktopId);
}

InstalledTerminalEmulators installedTerminalEmulators(const std::vector<DesktopEntry>& entries) {
    InstalledTerminalEmulators found;
    for (const auto& entry : entries) {
        if (!entry.terminalEmulator && entry.program != "x-terminal-emulator") continue;
        // Those with kinds of their own are driven their own way.
        const auto kind = terminalAppKind(entry.bundleID, {});
        if (kind && kind != TerminalAppKind::emulator) continue;
        // An entry whose command cannot be expanded, or whose program is not recognised, is still
        // listed, with a null driving.
        const auto argv = expandExec(entry, {}, {});
        found.emplace(entry.bundleID, argv ? programDriving(*argv) : nullptr);
    }
    return found;
}

std::vector<std::string> terminalCommandForScript(const std::vector<std::string>& terminalArgv,
                                                  const TerminalEmulatorDriving* driving,
                                                  const std::optional<std::string>& folder,
                                                  const std::string& script,
                                                  const std::optional<std::string>& shellVariable) {
    std::vector<std::string> argv = terminalArgv;
    if (argv.empty()) return argv;
    std::vector<std::string> command;
    // With the variable unset the command reads, for example, env SHELL=/bin/bash /usr/bin/zsh
    // script; otherwise the env prefix is left out.
    if (!shellVariable || shellVariable->empty()) {
        command.push_back(inPath("env").value_or("/usr/bin/env"));
        command.push_back("SHELL=" + loginShell());
    }
    // The script is written for zsh and keeps to what the POSIX shell understands too.
    command.push_back(inPath("zsh").value_or("/bin/sh"));
    command.push_back(script);

    const std::size_t at = programIndex(argv);
    // The driving may have come from a desktop id while the command starts something else, so the
    // program itself has to match, by either of its names. The comparison is by address: driving
    // must be a pointer that this same lookup hands out. It reads argv[at], so the index must be
    // checked first.
    const auto runs = [&](const TerminalEmulatorDriving* d) {
        const std::string& program = argv[at];
        return terminalEmulatorForProgram(std::filesystem::path(program).filename().string()) ==
                   d ||
               terminalEmulatorForProgram(programName(program)) == d;
    };
    if (driving && at < argv.size() && runs(driving)) {
        for (auto& word : terminalEmulatorArguments(*driving, folder, command))
            argv.push_back(std::move(word));
        return argv;
    }
    // When no program was found, the last word stands in for it; argv is not empty here, so the
    // index stays valid.
    for (auto& option : executeOption(argv[std::min(at, argv.size() - 1)]))
        argv.push_back(std::move(option));
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

} // namespace vantory
