// The user's default applications standing for the roles the workspaces name, and the command
// that runs a session script in the user's terminal emulator.

#include "linux/DefaultApplications.h"
#include "linux/TerminalEmulator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace vantory {
namespace {

namespace fs = std::filesystem;

TEST(TerminalEmulator, ScriptRunsThroughTheExecuteOptionAsArguments) {
    struct Case {
        const char* name;
        std::vector<std::string> terminal;
        std::optional<std::string> shell;
        std::vector<std::string> head; // before the interpreter and the script
    };
    const Case cases[] = {
        {"Debian's x-terminal-emulator",
         {"/usr/bin/x-terminal-emulator"},
         "/bin/bash",
         {"/usr/bin/x-terminal-emulator", "-e"}},
        {"GNOME's terminal",
         {"/usr/bin/gnome-terminal"},
         "/bin/bash",
         {"/usr/bin/gnome-terminal", "--"}},
        {"Xfce's terminal",
         {"/usr/bin/xfce4-terminal"},
         "/bin/bash",
         {"/usr/bin/xfce4-terminal", "-x"}},
        {"kitty", {"/usr/bin/kitty"}, "/bin/bash", {"/usr/bin/kitty"}},
        {"$TERMINAL with its own options",
         {"/usr/bin/xterm", "-fa", "Mono"},
         "/bin/bash",
         {"/usr/bin/xterm", "-fa", "Mono", "-e"}},
    };
    const std::string script = "/home/a b/Vantory/Launchers/vantory-0a1b2c3d.command";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto argv = terminalCommandForScript(c.terminal, script, c.shell);
        ASSERT_EQ(argv.size(), c.head.size() + 2);
        EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), argv.begin()));
        // zsh where it is installed, the POSIX shell elsewhere; the script path as one argument.
        const std::string interpreter = argv[argv.size() - 2];
        EXPECT_TRUE(interpreter.ends_with("/zsh") || interpreter == "/bin/sh") << interpreter;
        EXPECT_EQ(argv.back(), script);
    }
    // Without $SHELL the script would start a shell that may not exist: the login shell.
    const auto argv = terminalCommandForScript({"/usr/bin/xterm"}, script, std::nullopt);
    ASSERT_EQ(argv.size(), 6u);
    EXPECT_TRUE(argv[2].ends_with("/env"));
    EXPECT_TRUE(argv[3].starts_with("SHELL=/"));
    EXPECT_TRUE(terminalCommandForScript({}, script, "/bin/sh").empty());
}

TEST(DefaultApplications, RolesAreTheUsersDefaultsUnderTheWorkspacesIdentifiers) {
    const fs::path root = fs::temp_directory_path() / ("vantory-roles-" + std::to_string(getpid()));
    fs::create_directories(root);
    auto write = [&](const std::string& name, const std::string& body) {
        std::ofstream(root / name) << "[Desktop Entry]\nType=Application\n" << body;
    };
    write("firefox.desktop", "Name=Firefox\nExec=firefox %u\n");
    write("pcmanfm.desktop", "Name=File Manager\nExec=pcmanfm %U\n");
    write("mousepad.desktop", "Name=Mousepad\nExec=mousepad %F\n");
    write("debian-xterm.desktop", "Name=XTerm\nExec=xterm\n");
    auto index = DesktopEntryIndex::fromDirectories({root});
    const std::map<std::string, std::string> defaults{
        {"x-scheme-handler/https", (root / "firefox.desktop").string()},
        {"inode/directory", (root / "pcmanfm.desktop").string()},
        {"text/plain", (root / "mousepad.desktop").string()},
        // No document viewer is installed.
    };
    addDefaultApplications(
        index,
        [&](std::string_view type) -> std::optional<std::string> {
            auto it = defaults.find(std::string(type));
            if (it == defaults.end()) return std::nullopt;
            return it->second;
        },
        TerminalEmulator{{"/usr/bin/x-terminal-emulator"}});

    struct Case {
        const char* bundleID;
        std::optional<std::string> program;
    };
    const Case cases[] = {
        {"com.apple.Safari", "firefox"},
        {"com.apple.finder", "pcmanfm"},
        {"com.apple.Notes", "mousepad"},
        {"com.apple.Preview", std::nullopt},
        {"com.apple.Terminal", "x-terminal-emulator"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundleID);
        const auto entry = index.byBundleID(c.bundleID);
        ASSERT_EQ(entry.has_value(), c.program.has_value());
        if (!entry) continue;
        EXPECT_EQ(entry->bundleID, c.bundleID);
        // Opening the role's entry by its path finds the role again, not the plain entry.
        EXPECT_EQ(index.byPath(entry->path)->bundleID, c.bundleID);
        const auto argv = expandExec(*entry, {}, {"/tmp/x"});
        ASSERT_TRUE(argv && !argv->empty());
        EXPECT_TRUE(argv->front().ends_with(*c.program)) << argv->front();
    }
    // The applications keep their own identity where they are matched by their windows.
    EXPECT_EQ(index.match({"", "", "", "firefox"})->bundleID, "firefox");
    EXPECT_EQ(index.byBundleID("firefox")->bundleID, "firefox");
    fs::remove_all(root);
}

} // namespace
} // namespace vantory
