/*
 * Covers the way from a slot to the launch of its terminal. A bundle or desktop identifier is
 * first recognised as a kind of terminal, with the help of a table of known emulators and of
 * whatever installed ones are currently published. The planner then works out the folder, the
 * command lines and the window title, and picks the plan that suits the kind: a script, a new
 * window, an address to open or a configuration to write. The tests look at the returned plans and
 * argument lists as values and start no terminal. Published emulators are shared state, so what a
 * test publishes has to be withdrawn again.
 */
#include "core/TerminalEmulators.h"
#include "core/TerminalKind.h"
#include "core/TerminalLaunchPlanner.h"

#include <gtest/gtest.h>

using namespace vantory;
namespace TLP = vantory::TerminalLaunchPlanner;

namespace {

constexpr const char* kHome = "/Users/ann";
constexpr const char* kLaunchers = "/data/Vantory/Launchers";

// A fixed id, because plan file names use its first eight digits in lower case: vantory-0a1b2c3d.
Uuid idStarting0A1B() {
    return *Uuid::parse("0A1B2C3D-4E5F-4000-8000-000000000001");
}

LayoutSlot slotOf(std::string bundleID, std::string appName = "Terminal") {
    LayoutSlot s;
    s.id = idStarting0A1B();
    s.bundleID = std::move(bundleID);
    s.appName = std::move(appName);
    return s;
}

} // namespace

TEST(TerminalAppKind, RecognisesIdentifiersCaseInsensitivelyWithoutTrimming) {
    struct Case {
        const char* id;
        std::optional<TerminalAppKind> kind;
    };
    // Capitals do not matter but a trailing blank does, and an identifier that merely begins with
    // a known one is not matched. Two different identifiers lead to warpPreview.
    const Case cases[] = {
        {"com.apple.Terminal", TerminalAppKind::appleTerminal},
        {"com.apple.terminal", TerminalAppKind::appleTerminal},
        {"com.apple.Terminal ", std::nullopt},
        {"DEV.WARP.WARP-DEV", TerminalAppKind::warpPreview},
        {"dev.warp.Warp-Preview", TerminalAppKind::warpPreview},
        {"dev.warp.Warp-Stable", TerminalAppKind::warp},
        {"com.googlecode.iterm2", TerminalAppKind::iterm2},
        {"com.mitchellh.ghostty", TerminalAppKind::ghostty},
        {"com.apple.Terminal.extra", std::nullopt},
        {"", std::nullopt},
        // The desktop ids of the terminal emulators of the desktop.
        {"debian-xterm", TerminalAppKind::emulator},
        {"org.gnome.Terminal", TerminalAppKind::emulator},
        {"ORG.KDE.KONSOLE", TerminalAppKind::emulator},
        {"Alacritty", TerminalAppKind::emulator},
        {"kitty", TerminalAppKind::emulator},
        {"org.wezfurlong.wezterm", TerminalAppKind::emulator},
        {"debian-xterm ", std::nullopt},
        {"org.gnome.TextEditor", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(terminalAppKind(c.id), c.kind) << c.id;
    // Goes round in both directions: the identifier and the raw value of a kind must lead back to
    // that kind.
    for (auto kind : allTerminalAppKinds) {
        EXPECT_EQ(terminalAppKind(bundleIdentifier(kind)), kind);
        EXPECT_EQ(terminalAppKindFromRaw(rawValue(kind)), kind);
    }
    EXPECT_EQ(bundleIdentifier(TerminalAppKind::ghostty).size(), 21u);
    // Raw values are case-sensitive, unlike bundle identifiers.
    EXPECT_EQ(terminalAppKindFromRaw("Warp"), std::nullopt);
}

// Installed emulators beyond the table are terminals too; one whose program is unknown cannot be
// given a folder and a command, and what the desktop says of an entry wins over the table.
TEST(TerminalAppKind, InstalledEmulatorsAreTerminalsDrivenAsTheirProgramAllows) {
    const auto* xterm = terminalEmulatorForProgram("xterm");
    // A null pointer has a meaning of its own in the map below, a program that is not known, so a
    // failed lookup must not slip in.
    ASSERT_NE(xterm, nullptr);
    const InstalledTerminalEmulators installed{
        {"foo-term", nullptr},           // only its category says it is a terminal
        {"my-xterm", xterm},             // its own entry for xterm
        {"org.kde.konsole", nullptr},    // a known id whose entry starts something else
        {"com.apple.terminal", nullptr}, // kinds of their own stay what they are
    };
    struct Case {
        const char* id;
        std::optional<TerminalAppKind> kind;
        bool driven;
    };
    // Being drivable is separate from being a terminal. The answer is false just for the entries
    // whose program is unknown, so foo-term with a trailing blank and the text editor are no
    // terminals and still give true. For konsole the null entry overrides the table, while the
    // null entry for com.apple.terminal changes nothing, because that kind does not depend on an
    // emulator program.
    const Case cases[] = {
        {"foo-term", TerminalAppKind::emulator, false},
        {"FOO-TERM", TerminalAppKind::emulator, false},
        {"foo-term ", std::nullopt, true},
        {"my-xterm", TerminalAppKind::emulator, true},
        {"org.kde.konsole", TerminalAppKind::emulator, false},
        {"debian-xterm", TerminalAppKind::emulator, true},
        {"com.apple.Terminal", TerminalAppKind::appleTerminal, true},
        {"dev.warp.Warp-Stable", TerminalAppKind::warp, true},
        {"org.gnome.TextEditor", std::nullopt, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terminalAppKind(c.id, installed), c.kind) << c.id;
        EXPECT_EQ(terminalCanBeDriven(c.id, installed), c.driven) << c.id;
        // Nothing published: only the table counts.
        EXPECT_TRUE(terminalCanBeDriven(c.id, {})) << c.id;
    }
    EXPECT_EQ(terminalAppKind("foo-term", {}), std::nullopt);
}

// What a source of installed applications publishes counts while it stands, merged with what
// others publish, and is withdrawn when it goes.
TEST(TerminalAppKind, PublishedEmulatorsCountWhileTheirSourceStands) {
    // The calls without a map read the shared published state, so this test expects to start with
    // nothing published under this name.
    EXPECT_EQ(terminalAppKind("foo-term"), std::nullopt);
    {
        TerminalEmulatorPublication first;
        // Published with capitals and looked up without them: the published names are matched
        // regardless of case as well.
        first.publish({{"Foo-Term", nullptr}});
        EXPECT_EQ(terminalAppKind("foo-term"), TerminalAppKind::emulator);
        EXPECT_FALSE(terminalCanBeDriven("foo-term"));
        {
            TerminalEmulatorPublication second;
            second.publish({{"bar-term", terminalEmulatorForProgram("kitty")}});
            // The second source adds to the first and does not replace it.
            EXPECT_EQ(terminalAppKind("foo-term"), TerminalAppKind::emulator);
            EXPECT_EQ(terminalAppKind("bar-term"), TerminalAppKind::emulator);
            EXPECT_TRUE(terminalCanBeDriven("bar-term"));
        }
        // The end of the inner scope withdrew what the second source had published, and nothing
        // else.
        EXPECT_EQ(terminalAppKind("bar-term"), std::nullopt);
        // A new read replaces what the source said before.
        first.publish({});
        EXPECT_EQ(terminalAppKind("foo-term"), std::nullopt);
        // Published again so that the end of the scope has something to withdraw; after the empty
        // publication the check below would prove nothing.
        first.publish({{"foo-term", nullptr}});
    }
    EXPECT_EQ(terminalAppKind("foo-term"), std::nullopt);
    // With the entry gone nothing speaks against driving it, although it is no longer a terminal.
    EXPECT_TRUE(terminalCanBeDriven("foo-term"));
}

// Every known emulator is found again by its ids and programs, and is told a folder and a command
// in a form of its own kind; no folder leaves the folder out, no command the command.
TEST(TerminalEmulators, EachIsToldTheFolderAndTheCommandItsOwnWay) {
    using D = TerminalEmulatorDriving;
    for (const auto& t : knownTerminalEmulators()) {
        SCOPED_TRACE(std::string(t.name));
        // Comparing addresses shows that the lookup returns this very table entry, so no two
        // emulators may share a desktop id or a program.
        for (auto id : t.desktopIds)
            EXPECT_EQ(terminalEmulatorForDesktopId(id), &t);
        for (auto program : t.programs)
            EXPECT_EQ(terminalEmulatorForProgram(program), &t);
        EXPECT_EQ(terminalEmulatorForProgram(t.name), &t);
        // An emulator without a way to take a folder must have no option text, and one with a way
        // must have it; a half-filled table row fails here.
        EXPECT_EQ(t.folder == D::Folder::none, t.folderOption.empty());
        // Without a folder and a command just the leading arguments remain, with no dangling
        // option or separator.
        const auto bare = terminalEmulatorArguments(t, std::nullopt, {});
        EXPECT_EQ(bare, std::vector<std::string>(t.leading.begin(), t.leading.end()));
    }
    // Dereferences the lookup directly, so it may be given only programs that the table knows.
    const auto known = [](const char* program) { return *terminalEmulatorForProgram(program); };
    using V = std::vector<std::string>;
    // The apostrophe in the path shows which emulators need quoting.
    const V command{"/bin/zsh", "/data/it's.command"};
    struct Case {
        const char* program;
        V expected;
    };
    // xterm gets no folder argument at all. The others take the folder joined with an equals sign
    // or as an argument of its own, so its blank needs no quotes. The command usually follows as
    // separate arguments, left as they are. tilix wants it as one string: the words are put in
    // single quotes, and an apostrophe becomes '\'' by closing the quotes, adding an escaped one
    // and opening them again.
    const Case cases[] = {
        {"xterm", {"-e", "/bin/zsh", "/data/it's.command"}},
        {"gnome-terminal", {"--working-directory=/w d", "--", "/bin/zsh", "/data/it's.command"}},
        {"konsole", {"--workdir", "/w d", "-e", "/bin/zsh", "/data/it's.command"}},
        {"kitty", {"--directory", "/w d", "/bin/zsh", "/data/it's.command"}},
        {"wezterm", {"start", "--cwd", "/w d", "--", "/bin/zsh", "/data/it's.command"}},
        {"tilix", {"--working-directory=/w d", "-e", "'/bin/zsh' '/data/it'\\''s.command'"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(terminalEmulatorArguments(known(c.program), "/w d", command), c.expected)
            << c.program;
    EXPECT_EQ(terminalEmulatorForDesktopId("org.gnome.TextEditor"), nullptr);
    EXPECT_EQ(terminalEmulatorForProgram("bash"), nullptr);
    // An emulator's session is a script, as the system terminal's is.
    const auto plan = TLP::plan(slotOf("debian-xterm", "XTerm"), kHome, kLaunchers);
    ASSERT_TRUE(plan);
    // Asks for the script alternative without throwing; a plan of another type gives null and
    // fails the assertion.
    const auto* script = std::get_if<CommandScriptPlan>(&*plan);
    ASSERT_TRUE(script);
    EXPECT_EQ(script->scriptPath, "/data/Vantory/Launchers/vantory-0a1b2c3d.command");
}

TEST(TerminalLaunchPlanner, ResolvesWorkingFolders) {
    struct Case {
        std::optional<std::string> folder;
        const char* home;
        const char* expected;
    };
    // The text is trimmed, and blank counts as missing and gives the home folder. A leading ~
    // stands for home only by itself or before a slash, so ~bob/x is an ordinary relative path
    // below home. Trailing slashes go, from the home folder too, but the root keeps its one. With
    // an empty home the result is still absolute: ~/x becomes /x.
    const Case cases[] = {
        {std::nullopt, kHome, "/Users/ann"},
        {"", kHome, "/Users/ann"},
        {"   ", kHome, "/Users/ann"},
        {"~", kHome, "/Users/ann"},
        {"~/", kHome, "/Users/ann"},
        {"~/code/", kHome, "/Users/ann/code"},
        {"code/app", kHome, "/Users/ann/code/app"},
        {"/tmp/", kHome, "/tmp"},
        {"~bob/x", kHome, "/Users/ann/~bob/x"},
        {"//", kHome, "/"},
        {" ~/a b \n", kHome, "/Users/ann/a b"},
        {"~/x", "", "/x"},
        {std::nullopt, "", "/"},
        {"~/x", "/Users/ann///", "/Users/ann/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLP::resolvedWorkingDirectory(c.folder, c.home), c.expected)
            << c.folder.value_or("<none>") << " home " << c.home;
    // The root must not shrink to an empty path, and an empty path must not turn into the root.
    EXPECT_EQ(TLP::trimmingTrailingSlashes("///"), "/");
    EXPECT_EQ(TLP::trimmingTrailingSlashes(""), "");
    // One slash is placed at the seam. Of several leading slashes in the second part just the
    // first is absorbed, so /a/ and //x give /a//x.
    EXPECT_EQ(TLP::joinedPath("/", "/x"), "/x");
    EXPECT_EQ(TLP::joinedPath("/a/", "//x"), "/a//x");
}

TEST(TerminalLaunchPlanner, SplitsCommandLinesAtEveryLineBreak) {
    // Lines are trimmed and blank ones dropped, so a carriage return before a newline adds no
    // command of its own.
    EXPECT_EQ(TLP::commandLines("  claude  \n\n\r\n   codex \t"),
              (std::vector<std::string>{"claude", "codex"}));
    // Also splits at the Unicode line and paragraph separators, next line, vertical tab and form
    // feed. The literal is broken up because e and f are hex digits and would be read as part of
    // the \x escapes before them.
    EXPECT_EQ(TLP::commandLines("a\u2028b\u0085c\u2029d\x0B"
                                "e\x0C"
                                "f"),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    EXPECT_TRUE(TLP::commandLines(std::nullopt).empty());
    EXPECT_TRUE(TLP::commandLines(" \n \r\n ").empty());
}

TEST(TerminalLaunchPlanner, LabelsFoldersAndCommands) {
    struct FolderCase {
        std::optional<std::string> folder;
        std::optional<std::string> label;
    };
    // The label is the last part of the path as written, without resolving ~, so a bare ~ remains.
    // A path of nothing but slashes is shown as the root.
    const FolderCase folders[] = {
        {"/Users/ann/api/", "api"},
        {"~", "~"},
        {"~/work/api", "api"},
        {"/", "/"},
        {"  ", std::nullopt},
        {std::nullopt, std::nullopt},
        {"api", "api"},
        {"///", "/"},
    };
    for (const auto& c : folders)
        EXPECT_EQ(TLP::folderLabel(c.folder), c.label) << c.folder.value_or("<none>");

    struct CommandCase {
        std::optional<std::string> command;
        std::optional<std::string> label;
    };
    // The label comes from the first line that is not blank: its first two words if they are short
    // enough together, else the first word uncut, however long. abcdefghij klmnopqrst would be 21
    // characters and falls back to one word. The accented row is longer than that in UTF-8 bytes
    // but not in characters, and it keeps both words, so characters are what is counted.
    const CommandCase commands[] = {
        {"npm run dev -- --port 3000", "npm run"},
        {"12345678901234567890", "12345678901234567890"},
        {"abcdefghij klmnopqrst uv", "abcdefghij"},
        {"averyveryveryveryverylongcommand123 -x", "averyveryveryveryverylongcommand123"},
        {"\n  claude --resume\nnext", "claude --resume"},
        {"echo "
         "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
         "echo "
         "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"},
        {" \n ", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : commands)
        EXPECT_EQ(TLP::commandLabel(c.command), c.label) << c.command.value_or("<none>");
}

TEST(TerminalLaunchPlanner, WindowTitles) {
    struct Case {
        std::optional<std::string> title;
        std::optional<std::string> folder;
        std::optional<std::string> command;
        std::string appName;
        std::string expected;
    };
    // A title of the user's own comes first, then folder and command joined by a dot, then either
    // one alone, then the app name, and Terminal if that is empty. Removing control characters can
    // empty a title: \x01 leaves nothing, so the folder is used, and its tab is removed as well,
    // giving web.
    const Case cases[] = {
        {"  Agent 1  ", "~/api", "claude", "Terminal", "Agent 1"},
        {std::nullopt, "~/api", "claude", "Terminal", "api \u00B7 claude"},
        {"   ", "~/api", std::nullopt, "Terminal", "api"},
        {std::nullopt, std::nullopt, "claude", "Terminal", "claude"},
        {std::nullopt, std::nullopt, std::nullopt, "iTerm2", "iTerm2"},
        {std::nullopt, std::nullopt, std::nullopt, "", "Terminal"},
        // What the terminal will display never holds control characters.
        {"a\x1B]0;x\x07"
         "b",
         std::nullopt, std::nullopt, "Terminal", "a]0;xb"},
        {"\x01", "~/we\tb", std::nullopt, "Terminal", "web"},
    };
    for (const auto& c : cases) {
        auto s = slotOf("com.apple.Terminal", c.appName);
        s.preferredWindowTitle = c.title;
        s.workingDirectory = c.folder;
        s.startupCommand = c.command;
        EXPECT_EQ(TLP::windowTitle(s), c.expected);
    }
}

TEST(TerminalLaunchPlanner, PlansEachTerminalKind) {
    auto terminal = slotOf("com.apple.Terminal");
    terminal.workingDirectory = "~/api";
    terminal.startupCommand = "claude";
    // Launcher folder, prefix, first eight digits of the slot's id and extension. The same slot
    // thus leads to the same file each time.
    const std::string script = "/data/Vantory/Launchers/vantory-0a1b2c3d.command";
    // The expected script is built with scriptContents() itself. This checks which folder,
    // commands and title the planner hands over, not the wording of the script.
    EXPECT_EQ(TLP::plan(terminal, kHome, kLaunchers),
              TerminalLaunchPlan(CommandScriptPlan{
                  script, TLP::scriptContents("/Users/ann/api", {"claude"}, "api \u00B7 claude"),
                  "api \u00B7 claude"}));

    // Terminal and iTerm2 always get a script; Ghostty only with commands.
    auto bare = slotOf("com.googlecode.iterm2", "iTerm2");
    auto p = TLP::plan(bare, kHome, kLaunchers);
    ASSERT_TRUE(p && std::holds_alternative<CommandScriptPlan>(*p));
    // With nothing set the script still gets a folder, the home, and a title, the app name, but an
    // empty list of commands.
    EXPECT_EQ(std::get<CommandScriptPlan>(*p).scriptContents,
              TLP::scriptContents("/Users/ann", {}, "iTerm2"));

    auto ghostty = slotOf("com.mitchellh.ghostty", "Ghostty");
    // The two empty values are the script's path and contents; without a command the window opens
    // directly in the folder.
    EXPECT_EQ(TLP::plan(ghostty, kHome, kLaunchers),
              TerminalLaunchPlan(
                  GhosttyNewWindowPlan{"/Users/ann", std::nullopt, std::nullopt, "Ghostty"}));
    ghostty.startupCommand = "codex";
    EXPECT_EQ(
        TLP::plan(ghostty, kHome, kLaunchers),
        TerminalLaunchPlan(GhosttyNewWindowPlan{
            "/Users/ann", script, TLP::scriptContents("/Users/ann", {"codex"}, "codex"), "codex"}));

    // An application that is no terminal has no plan, which callers must tell apart from a plan
    // with nothing to run.
    EXPECT_EQ(TLP::plan(slotOf("com.apple.Safari"), kHome, kLaunchers), std::nullopt);
}

TEST(TerminalLaunchPlanner, PlansWarpUrisAndConfigurations) {
    struct Case {
        const char* bundleID;
        const char* home;
        std::optional<std::string> title;
        std::string expected; // the URI opened
    };
    // A slot with no folder, no command and no title, or a blank one, needs just an address with
    // the home folder in it. Characters that would end or split the query, such as &, =, ?, #, +
    // and %, are escaped, while slashes and the marks in the last row stay. Other text is escaped
    // byte by byte in UTF-8: é becomes %C3%A9. The preview has its own scheme.
    const Case uris[] = {
        {"dev.warp.Warp-Stable", kHome, std::nullopt, "warp://action/new_window?path=/Users/ann"},
        {"dev.warp.Warp-Stable", "/Users/a b", "  ", "warp://action/new_window?path=/Users/a%20b"},
        {"dev.warp.Warp-Stable", "/Users/a&b=c?d+e#f%", std::nullopt,
         "warp://action/new_window?path=/Users/a%26b%3Dc%3Fd%2Be%23f%25"},
        {"dev.warp.Warp-Preview", "/home/\u00e9", std::nullopt,
         "warppreview://action/new_window?path=/home/%C3%A9"},
        {"dev.warp.Warp-Stable", "/h/@!$'()*,-.:;_~", std::nullopt,
         "warp://action/new_window?path=/h/@!$'()*,-.:;_~"},
    };
    for (const auto& c : uris) {
        auto s = slotOf(c.bundleID, "Warp");
        s.preferredWindowTitle = c.title;
        EXPECT_EQ(TLP::plan(s, c.home, kLaunchers),
                  TerminalLaunchPlan(WarpNewWindowURIPlan{c.expected}));
    }

    auto titled = slotOf("dev.warp.Warp-Stable", "Warp");
    // A title alone is enough to switch from the plain address to a launch configuration. Its file
    // lies under the home folder, not among the launchers, and the address names the configuration
    // without path or extension.
    titled.preferredWindowTitle = "Notes";
    EXPECT_EQ(
        TLP::plan(titled, kHome, kLaunchers),
        TerminalLaunchPlan(WarpLaunchConfigPlan{
            "vantory-0a1b2c3d", "/Users/ann/.warp/launch_configurations/vantory-0a1b2c3d.yaml",
            TLP::warpLaunchConfigurationYAML("vantory-0a1b2c3d", "Notes", "/Users/ann", {}),
            "warp://launch/vantory-0a1b2c3d", "Notes"}));

    auto preview = slotOf("dev.warp.warp-dev", "Warp Preview");
    // A folder alone leads to a configuration as well, and its label becomes the title. The
    // preview keeps its files in a directory of its own.
    preview.workingDirectory = "src";
    auto p = TLP::plan(preview, kHome, kLaunchers);
    ASSERT_TRUE(p && std::holds_alternative<WarpLaunchConfigPlan>(*p));
    const auto& config = std::get<WarpLaunchConfigPlan>(*p);
    EXPECT_EQ(config.yamlPath,
              "/Users/ann/.warp-preview/launch_configurations/vantory-0a1b2c3d.yaml");
    EXPECT_EQ(config.launchURI, "warppreview://launch/vantory-0a1b2c3d");
    EXPECT_EQ(windowTitle(*p), "src");
    // A plan that merely opens an address carries no title, so there is none to look for
    // afterwards.
    EXPECT_EQ(windowTitle(TerminalLaunchPlan(WarpNewWindowURIPlan{"warp://x"})), std::nullopt);
}

TEST(TerminalLaunchPlanner, AiQuadGroup) {
    const auto g = TLP::aiQuadGroup("AI Quad 2", "com.apple.Terminal", "Terminal", "~/Workspace");
    EXPECT_EQ(g.name, "AI Quad 2");
    EXPECT_EQ(g.symbolName, "terminal.fill");
    EXPECT_EQ(g.accentHex, "#30D158");
    EXPECT_TRUE(g.isSticky);
    EXPECT_EQ(g.gap, 8);
    EXPECT_EQ(g.outerPadding, 8);
    ASSERT_EQ(g.slots.size(), 4u);
    // The quarters run row by row: top left, top right, bottom left, bottom right. Commands and
    // agent numbers follow the same order.
    const NormalizedRect rects[] = {
        {0, 0, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}};
    const char* commands[] = {"agy", "claude", "codex", "chatgpt"};
    for (int i = 0; i < 4; ++i) {
        const auto& s = g.slots[static_cast<std::size_t>(i)];
        EXPECT_EQ(s.rect, rects[i]);
        EXPECT_EQ(s.startupCommand, commands[i]);
        // The title is set explicitly and so wins over the label that windowTitle() would derive
        // from folder and command.
        EXPECT_EQ(s.preferredWindowTitle,
                  "Agent " + std::to_string(i + 1) + " \u00B7 " + commands[i]);
        EXPECT_EQ(s.workingDirectory, "~/Workspace");
        EXPECT_EQ(s.bundleID, "com.apple.Terminal");
        EXPECT_EQ(s.minWidth, 360);
        EXPECT_EQ(s.minHeight, 260);
        EXPECT_FALSE(s.browserProfileDirectory || s.browserProfileName || s.startupURL);
        EXPECT_NE(s.id, g.slots[static_cast<std::size_t>((i + 1) % 4)].id);
    }
    // One app in all four slots gives the counted form of the summary, with the commands as labels
    // in slot order.
    EXPECT_EQ(g.subtitle, "Terminal \u00D74 \u00B7 agy, claude, codex, chatgpt");
}
