#include "linux/TerminalEmulator.h"

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace vantory {

namespace {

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
    const std::string name = std::filesystem::path(program).filename().string();
    if (name == "gnome-terminal" || name == "kgx" || name == "ptyxis") return {"--"};
    if (name == "xfce4-terminal") return {"-x"};
    if (name == "kitty") return {};
    return {"-e"};
}

std::vector<std::string> terminalCommandForScript(const std::vector<std::string>& terminalArgv,
                                                  const std::string& script,
                                                  const std::optional<std::string>& shellVariable) {
    std::vector<std::string> argv = terminalArgv;
    if (argv.empty()) return argv;
    for (auto& option : executeOption(argv.front()))
        argv.push_back(std::move(option));
    if (!shellVariable || shellVariable->empty()) {
        argv.push_back(inPath("env").value_or("/usr/bin/env"));
        argv.push_back("SHELL=" + loginShell());
    }
    // The script is written for zsh and keeps to what the POSIX shell understands too.
    argv.push_back(inPath("zsh").value_or("/bin/sh"));
    argv.push_back(script);
    return argv;
}

} // namespace vantory
