// The user's default applications standing for the roles the workspaces name, and the command
// that runs a session script in the user's terminal emulator.

#include "core/DefaultWorkspaces.h"
#include "core/TerminalKind.h"
#include "core/WorkspaceEditRules.h"
#include "linux/ApplicationIndex.h"
#include "linux/DefaultApplications.h"
#include "linux/LinuxInstalledApplications.h"
#include "linux/TerminalEmulator.h"
#include "port/ManualScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace vantory {
namespace {

namespace fs = std::filesystem;

// Each case pins the words before the interpreter and the script; the loop below checks those last
// two words itself, because the interpreter depends on the machine.
TEST(TerminalEmulator, ScriptRunsWithTheFolderAndCommandEachTerminalTakes) {
    // Looks a program up in the emulator table. The checks at the end compare the returned
    // pointers, so a lookup must give the same table entry each time, not a copy.
    const auto known = [](const char* program) { return terminalEmulatorForProgram(program); };
    struct Case {
        const char* name;
        std::vector<std::string> terminal;
        const TerminalEmulatorDriving* driving;
        std::optional<std::string> shell;
        std::vector<std::string> head; // before the interpreter and the script
    };
    // The space is deliberate: the folder has to reach the terminal inside one argument, joined to
    // its option for some terminals and as a word of its own for others.
    const std::string folder = "/home/a b/work";
    // A null driving still gets a separator, "--" for a program called gnome-terminal and "-e"
    // otherwise, but no folder option. The flatpak case has an entry for wezterm while the words
    // start another program, so it gets the plain "-e" too. xterm's entry adds no folder option
    // either, and the words the user gave it stay in front.
    const Case cases[] = {
        {"a terminal it does not know",
         {"/opt/odd/x-terminal-emulator"},
         nullptr,
         "/bin/bash",
         {"/opt/odd/x-terminal-emulator", "-e"}},
        {"GNOME's terminal unknown",
         {"/opt/odd/gnome-terminal"},
         nullptr,
         "/bin/bash",
         {"/opt/odd/gnome-terminal", "--"}},
        {"GNOME's terminal",
         {"/usr/bin/gnome-terminal"},
         known("gnome-terminal"),
         "/bin/bash",
         {"/usr/bin/gnome-terminal", "--working-directory=" + folder, "--"}},
        {"Xfce's terminal",
         {"/usr/bin/xfce4-terminal"},
         known("xfce4-terminal"),
         "/bin/bash",
         {"/usr/bin/xfce4-terminal", "--working-directory=" + folder, "-x"}},
        {"Konsole",
         {"konsole"},
         known("konsole"),
         "/bin/bash",
         {"konsole", "--workdir", folder, "-e"}},
        {"kitty",
         {"/usr/bin/kitty"},
         known("kitty"),
         "/bin/bash",
         {"/usr/bin/kitty", "--directory", folder}},
        {"WezTerm",
         {"wezterm"},
         known("wezterm"),
         "/bin/bash",
         {"wezterm", "start", "--cwd", folder, "--"}},
        {"foot", {"foot"}, known("foot"), "/bin/bash", {"foot", "--working-directory=" + folder}},
        {"urxvt", {"urxvt"}, known("urxvt"), "/bin/bash", {"urxvt", "-cd", folder, "-e"}},
        {"xterm with its own options ($TERMINAL)",
         {"/usr/bin/xterm", "-fa", "Mono"},
         known("xterm"),
         "/bin/bash",
         {"/usr/bin/xterm", "-fa", "Mono", "-e"}},
        {"an emulator's table entry for another program",
         {"/usr/bin/flatpak", "run", "org.wezfurlong.wezterm"},
         known("wezterm"),
         "/bin/bash",
         {"/usr/bin/flatpak", "run", "org.wezfurlong.wezterm", "-e"}},
    };
    const std::string script = "/home/a b/Vantory/Launchers/vantory-0a1b2c3d.command";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto argv = terminalCommandForScript(c.terminal, c.driving, folder, script, c.shell);
        // This must end the test on a mismatch: std::equal reads as many words from argv as head
        // has, and the lines after it index from the back. For Konsole head has 4 words, so argv
        // must have 6.
        ASSERT_EQ(argv.size(), c.head.size() + 2);
        EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), argv.begin()));
        // zsh where it is installed, the POSIX shell elsewhere; the script path as one argument.
        const std::string interpreter = argv[argv.size() - 2];
        EXPECT_TRUE(interpreter.ends_with("/zsh") || interpreter == "/bin/sh") << interpreter;
        EXPECT_EQ(argv.back(), script);
    }
    // A terminal that takes one command text gets the words shell-quoted.
    const auto tilix = terminalCommandForScript({"tilix"}, known("tilix"), folder, script, "/x");
    ASSERT_EQ(tilix.size(), 4u);
    // The folder is an argument of its own here and stays unquoted; the quoting applies to the
    // command text after "-e".
    EXPECT_EQ(tilix[1], "--working-directory=" + folder);
    EXPECT_EQ(tilix[2], "-e");
    // Only the end is pinned, since the interpreter in front of the script differs between
    // machines. The leading space shows that the script starts a new word, and the single quotes
    // hold its path together.
    EXPECT_TRUE(tilix[3].ends_with(" '/home/a b/Vantory/Launchers/vantory-0a1b2c3d.command'"))
        << tilix[3];
    // Without $SHELL the script would start a shell that may not exist: the login shell.
    const auto argv =
        terminalCommandForScript({"/usr/bin/xterm"}, known("xterm"), folder, script, std::nullopt);
    // The six words are the terminal, "-e", env, the SHELL assignment, the interpreter and the
    // script. With $SHELL given, the same xterm command has four.
    ASSERT_EQ(argv.size(), 6u);
    EXPECT_TRUE(argv[2].ends_with("/env"));
    EXPECT_TRUE(argv[3].starts_with("SHELL=/"));
    // No terminal words give an empty command, not the script on its own.
    EXPECT_TRUE(terminalCommandForScript({}, nullptr, folder, script, "/bin/sh").empty());
    // An entry's own options go; "env" before the program stays.
    EXPECT_EQ(commandUpToProgram({"env", "A=1", "wezterm", "start", "--cwd", "."}),
              (std::vector<std::string>{"env", "A=1", "wezterm"}));
    // The program in the words decides first, looked up past a leading env. The identifier in the
    // second argument counts when the program is not in the table, and when neither is known the
    // result is null.
    EXPECT_EQ(terminalDriving({"/usr/bin/env", "xterm"}, "nothing"), known("xterm"));
    EXPECT_EQ(terminalDriving({"/opt/odd/term"}, "org.gnome.Terminal"), known("gnome-terminal"));
    EXPECT_EQ(terminalDriving({"/opt/odd/term"}, "odd"), nullptr);
}

// Builds an index over four plain entries, adds the roles through an extension, and checks that a
// role and the plain entry behind it can be found side by side, also after the folders are read
// again.
TEST(DefaultApplications, RolesAreTheUsersDefaultsUnderTheWorkspacesIdentifiers) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("vantory-roles-" + std::to_string(getpid()));
    fs::create_directories(root);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the index reads it.
    auto write = [&](const std::string& name, const std::string& body) {
        std::ofstream(root / name) << "[Desktop Entry]\nType=Application\n" << body;
    };
    write("firefox.desktop", "Name=Firefox\nExec=firefox %u\n");
    write("pcmanfm.desktop", "Name=File Manager\nExec=pcmanfm %U\n");
    write("mousepad.desktop", "Name=Mousepad\nExec=mousepad %F\n");
    write("debian-xterm.desktop", "Name=XTerm\nExec=xterm\n");
    auto index = DesktopEntryIndex::fromDirectories({root});
    // Maps a content type to the path of the entry that handles it, as a desktop's own settings
    // would. A type that is absent here has no default application.
    const std::map<std::string, std::string> defaults{
        {"x-scheme-handler/https", (root / "firefox.desktop").string()},
        {"inode/directory", (root / "pcmanfm.desktop").string()},
        {"text/plain", (root / "mousepad.desktop").string()},
        // No document viewer is installed.
    };
    // The extension keeps a reference to defaults and can run again on a refresh, so defaults has
    // to stay alive as long as the index is used. The terminal is handed over apart from the
    // content types, as a command and not as an entry file.
    index.setExtension([&](DesktopEntryIndex& entries) {
        addDefaultApplications(
            entries,
            [&](std::string_view type) -> std::optional<std::string> {
                // The map compares std::string keys, so the view has to be copied into a string
                // for the lookup.
                auto it = defaults.find(std::string(type));
                if (it == defaults.end()) return std::nullopt;
                return it->second;
            },
            TerminalEmulator{{"/usr/bin/x-terminal-emulator"}});
    });

    struct Case {
        const char* bundleID;
        // Empty when the role must not resolve, as for Preview, whose content type has no entry in
        // defaults.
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
        // Fails both when an expected role is missing and when an unexpected one turns up; the
        // next line then leaves the cases where absence was right.
        ASSERT_EQ(entry.has_value(), c.program.has_value());
        if (!entry) continue;
        EXPECT_EQ(entry->bundleID, c.bundleID);
        // Opening the role's entry by its path finds the role again, not the plain entry.
        EXPECT_EQ(index.byPath(entry->path)->bundleID, c.bundleID);
        // The role has to be runnable, not just listed. The comparison looks at the end of the
        // first word because the terminal comes with its full path and the others as bare names.
        const auto argv = expandExec(*entry, {}, {"/tmp/x"});
        ASSERT_TRUE(argv && !argv->empty());
        EXPECT_TRUE(argv->front().ends_with(*c.program)) << argv->front();
    }
    // A newly installed application makes the index read its folders again: the roles stay.
    write("other.desktop", "Name=Other\nExec=other\n");
    // Reading the folders again finds only plain entries, so the roles survive only if the
    // extension is applied anew; the two role lookups below would fail otherwise.
    EXPECT_TRUE(index.refresh());
    EXPECT_TRUE(index.byBundleID("other"));
    EXPECT_EQ(index.byBundleID("com.apple.Terminal")->program, "x-terminal-emulator");
    EXPECT_EQ(index.byBundleID("com.apple.Safari")->program, "firefox");

    // The applications keep their own identity where they are matched by their windows.
    EXPECT_EQ(index.match({"", "", "", "firefox"})->bundleID, "firefox");
    EXPECT_EQ(index.byBundleID("firefox")->bundleID, "firefox");

    // The pickers list the system terminal and xterm's own entry, each a terminal.
    LinuxInstalledApplications listed(std::make_shared<ApplicationIndex>(index));
    // Goes through the list the pickers use. The role appears under the name "Terminal", not under
    // its program's name, and the expected icon is empty.
    const auto apps = listed.installedApplications();
    for (const auto& [bundleID, name] :
         {std::pair{"com.apple.Terminal", "Terminal"}, std::pair{"debian-xterm", "XTerm"}}) {
        SCOPED_TRACE(bundleID);
        EXPECT_NE(std::find(apps.begin(), apps.end(), InstalledApplication{bundleID, name, ""}),
                  apps.end());
        EXPECT_TRUE(terminalAppKind(bundleID));
    }
    fs::remove_all(root);
}

// Every application the built-in workspaces and the templates name is a role the desktop
// resolves to the user's own application, and the shared index shows it under the role with the
// real application's name and icon.
TEST(DefaultApplications, BuiltInWorkspacesNameTheUsersApplications) {
    // The system terminal is no content type's default, so it joins the set separately from
    // applicationRoles.
    std::set<std::string> roles{std::string(systemTerminalBundleID)};
    for (const auto& role : applicationRoles)
        roles.insert(std::string(role.bundleID));
    for (const auto& group : DefaultWorkspaces::groups())
        for (const auto& slot : group.slots)
            EXPECT_TRUE(roles.count(slot.bundleID)) << group.name << ": " << slot.bundleID;
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(roles.count(std::string(WorkspaceEditRules::templateFillApp(i).bundleID)));

    // The prefix differs from the test above, since both may run in one process and would
    // otherwise share a folder.
    const fs::path root = fs::temp_directory_path() / ("vantory-named-" + std::to_string(getpid()));
    fs::create_directories(root);
    std::ofstream(root / "firefox-esr.desktop")
        << "[Desktop Entry]\nType=Application\nName=Firefox ESR\nExec=firefox-esr %u\n"
           "Icon=firefox-esr\n";
    std::ofstream(root / "org.gnome.eog.desktop")
        << "[Desktop Entry]\nType=Application\nName=Image Viewer\nExec=eog %U\nIcon=eog\n";
    const std::map<std::string, std::string> defaults{
        {"x-scheme-handler/https", (root / "firefox-esr.desktop").string()},
        {"image/png", (root / "org.gnome.eog.desktop").string()},
    };
    // A scheduler driven by hand makes the index's work run when the test says so, without threads
    // or waiting.
    ManualScheduler scheduler;
    auto index = std::make_shared<ApplicationIndex>(
        scheduler, std::vector<fs::path>{root}, [&](DesktopEntryIndex& entries) {
            // No terminal is given here, and the cases below ask for none.
            addDefaultApplications(
                entries,
                [&](std::string_view type) -> std::optional<std::string> {
                    auto it = defaults.find(std::string(type));
                    if (it == defaults.end()) return std::nullopt;
                    return it->second;
                },
                std::nullopt);
        });
    // Runs whatever the index has scheduled before the first question, so the answers do not
    // depend on timing.
    scheduler.runUntilIdle();
    LinuxInstalledApplications installed(index);
    const struct {
        const char* bundleID;
        std::optional<InstalledApplication> app;
    } cases[] = {
        {"com.apple.Safari",
         InstalledApplication{"com.apple.Safari", "Firefox ESR", "firefox-esr"}},
        {"com.apple.Preview", InstalledApplication{"com.apple.Preview", "Image Viewer", "eog"}},
        // No text editor is installed: the Studio says so.
        {"com.apple.Notes", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundleID);
        // Compares the whole optional: the identifier is the role's while name and icon come from
        // the real entry, and an empty result equals only an empty expectation.
        EXPECT_EQ(installed.application(c.bundleID), c.app);
    }
    fs::remove_all(root);
}

} // namespace
} // namespace vantory
