/*
 * Launches terminal slots through TerminalLauncher on a simulated desktop and checks both what it
 * opens and what it leaves on disk. A launch may write a script under the data folder or a
 * configuration under the home folder, then asks the desktop to open something and yields a window
 * title, or nothing on failure. The tests read the desktop's event log for the first half and the
 * real files in a temporary folder for the second. The clean-up tests run several launches first,
 * because which files stay depends on the list of kept slots and on which launcher instance
 * launched what, and when.
 */
#include "app/TerminalLauncher.h"

#include "SessionTestSupport.h"
#include "core/TerminalLaunchPlanner.h"
#include "sim/SimulatedDesktop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vantory;
using namespace vantory::testing;
namespace fs = std::filesystem;

namespace {

// File names use the first eight hex digits in lower case: this id gives vantory-0a1b2c3d and the
// next one vantory-ffffffff. The two differ in those digits, so their files never collide.
const char* kIdA = "0A1B2C3D-4E5F-4000-8000-000000000001";
const char* kIdB = "FFFFFFFF-4E5F-4000-8000-000000000002";

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    // Only the permission bits are kept. The struct starts zeroed, so a path that cannot be read
    // gives 0 and fails the mode checks below.
    return st.st_mode & 0777;
}

SimInstalledApp installed(std::string bundleID, std::string name) {
    SimInstalledApp app;
    app.app.bundleID = bundleID;
    app.app.name = name;
    app.app.bundlePath = "/Applications/" + name + ".app";
    // With no launch delay, starting an application adds no simulated time of its own to what a
    // test measures.
    app.launchDelay = Seconds{0};
    return app;
}

class TerminalLauncherTest : public ::testing::Test {
protected:
    // Under the home folder only "api" exists, so "~/api" resolves while other names there fall
    // back. The two Warp editions each get their own URL scheme, which lets a test tell from the
    // log which one was addressed.
    void SetUp() override {
        fs::create_directories(home / "api");
        desktop.installApplication(installed("com.apple.Terminal", "Terminal"));
        desktop.installApplication(installed("com.mitchellh.ghostty", "Ghostty"));
        desktop.installApplication(installed("dev.warp.Warp-Stable", "Warp"));
        desktop.setURLHandler("warp", "dev.warp.Warp-Stable");
        desktop.installApplication(installed("dev.warp.Warp-Preview", "Warp Preview"));
        desktop.setURLHandler("warppreview", "dev.warp.Warp-Preview");
        desktop.installApplication(installed("org.gnome.Terminal", "GNOME Terminal"));
    }

    // The id must be a well-formed UUID, as the parse result is dereferenced unchecked. Folder,
    // command and title stay unset for the test to fill in.
    LayoutSlot slot(std::string bundleID, std::string appName, const char* id = kIdA) {
        LayoutSlot s;
        s.id = *Uuid::parse(id);
        s.bundleID = std::move(bundleID);
        s.appName = std::move(appName);
        return s;
    }

    // The result is an optional inside an optional: the outer one is empty when the launch never
    // ended, the inner one when it ended without opening anything. Both return nullopt here, so
    // the expectation is what tells them apart.
    std::optional<std::string> launch(const LayoutSlot& s, bool activates = true) {
        auto result = runToEnd(scheduler, launcher.launch(s, activates));
        EXPECT_TRUE(result.has_value()) << "the launch never finished";
        return result.value_or(std::nullopt);
    }

    // The prefix matches "open", "openDocuments" and "openURL" alike, in the order they happened,
    // so an unexpected extra open shows up in a comparison of the whole list.
    std::vector<std::string> opens() const {
        std::vector<std::string> out;
        for (const auto& e : desktop.eventLog())
            if (e.starts_with("open")) out.push_back(e);
        return out;
    }

    fs::path script(const char* id = kIdA) const {
        return data / "Vantory" / "Launchers" /
               (TerminalLaunchPlanner::launcherBaseName(*Uuid::parse(id)) + ".command");
    }
    // Fixed to the first id. The folder argument selects the Warp edition whose configurations are
    // meant.
    fs::path warpConfig(const char* folder = ".warp") const {
        return home / folder / "launch_configurations" / "vantory-0a1b2c3d.yaml";
    }

    // The launcher is declared last because its initializer uses the desktop and both paths, and
    // the paths need the temporary folder.
    ManualScheduler scheduler;
    SimulatedDesktop desktop{scheduler};
    TempFolder temp;
    fs::path home = temp.path() / "home" / "ann";
    fs::path data = temp.path() / "data";
    TerminalLauncher launcher{desktop, home, data};
};

} // namespace

// The rows share one slot id, and so one script path and one configuration name. Comparing the
// whole list of opens means that a row fails on a second open as well as on a wrong one.
TEST_F(TerminalLauncherTest, EachKindMakesExactlyItsOpenCall) {
    const std::string h = home.string();
    struct Case {
        const char* what;
        const char* bundleID;
        const char* appName;
        std::optional<std::string> folder, command, title;
        bool activates;
        std::string open;
        std::optional<std::string> result;
    };
    // The expected title follows from the slot: a preferred title wins ("Notes"); otherwise it is
    // the folder's last part and the first command line, so "api" with "codex\nnpm test" gives
    // "api · codex"; with neither it is the application's name. The folder "api" without "~/" is
    // taken relative to home. Warp gets a plain path URL only when nothing is set, since a title
    // or a command has to travel in a configuration.
    const Case cases[] = {
        {"Terminal opens its script", "com.apple.Terminal", "Terminal", "~/api", "claude",
         std::nullopt, true,
         "openDocuments com.apple.Terminal [" + script().string() +
             "] args=[] activate=1 folder=" + h + "/api",
         "api \u00B7 claude"},
        {"an installed terminal emulator opens its script in the folder", "org.gnome.Terminal",
         "GNOME Terminal", "/tmp", "claude", std::nullopt, false,
         "openDocuments org.gnome.Terminal [" + script().string() +
             "] args=[] activate=0 folder=/tmp",
         "tmp \u00B7 claude"},
        {"Ghostty without commands", "com.mitchellh.ghostty", "Ghostty", std::nullopt, std::nullopt,
         std::nullopt, false,
         "open com.mitchellh.ghostty args=[--working-directory=" + h + "] activate=0 newInstance=1",
         "Ghostty"},
        {"Ghostty with commands", "com.mitchellh.ghostty", "Ghostty", "api", "codex\nnpm test",
         std::nullopt, true,
         "open com.mitchellh.ghostty args=[--working-directory=" + h + "/api, -e, " +
             script().string() + "] activate=1 newInstance=1",
         "api \u00B7 codex"},
        {"Warp with nothing set", "dev.warp.Warp-Stable", "Warp", std::nullopt, std::nullopt,
         std::nullopt, true,
         "openURL warp://action/new_window?path=" + TerminalLaunchPlanner::percentEncodedPath(h) +
             " args=[] activate=1",
         "Warp"},
        {"Warp with a title", "dev.warp.Warp-Stable", "Warp", std::nullopt, std::nullopt, "Notes",
         false, "openURL warp://launch/vantory-0a1b2c3d args=[] activate=0", "Notes"},
        {"Warp Dev opens Warp Preview's configuration", "dev.warp.warp-dev", "Warp Preview",
         "~/api", "claude", std::nullopt, true,
         "openURL warppreview://launch/vantory-0a1b2c3d args=[] activate=1", "api \u00B7 claude"},
    };
    for (const auto& c : cases) {
        // The log keeps growing otherwise, and opens() would still hold the rows before this one.
        desktop.clearEventLog();
        auto s = slot(c.bundleID, c.appName);
        s.workingDirectory = c.folder;
        s.startupCommand = c.command;
        s.preferredWindowTitle = c.title;
        EXPECT_EQ(launch(s, c.activates), c.result) << c.what;
        EXPECT_EQ(opens(), std::vector<std::string>{c.open}) << c.what;
    }
}

TEST_F(TerminalLauncherTest, MissingFolderFallsBackToHome) {
    auto s = slot("com.apple.Terminal", "Terminal");
    s.workingDirectory = "~/missing";
    s.startupCommand = "claude";
    // "ann" is the last part of the home path, so the title names the folder really used and not
    // the missing one that was asked for.
    EXPECT_EQ(launch(s), "ann \u00B7 claude");
    // The folder is quoted for the shell, and "|| true" keeps a failed cd from counting as an
    // error in the script.
    EXPECT_NE(readFile(script()).find("cd '" + home.string() + "' || true\n"), std::string::npos);

    // Warp: the home folder is a folder, so a configuration is made rather than a bare window.
    auto warp = slot("dev.warp.Warp-Stable", "Warp");
    warp.workingDirectory = "/no/such/folder";
    EXPECT_EQ(launch(warp), "ann");
    EXPECT_NE(readFile(warpConfig()).find("cwd: \"" + home.string() + "\""), std::string::npos);
}

// A folder picked in the dialog is stored as it is and may end in a blank; one that exists so
// is used so. Typed text that names no folder as it stands is trimmed.
TEST_F(TerminalLauncherTest, AFolderThatExistsAsStoredIsUsedAsStored) {
    fs::create_directories(home / "proj ");
    // Both "proj " and "proj" exist, so trimming too early would still find a folder, only the
    // wrong one, and the script's cd line would show it.
    fs::create_directories(home / "proj");
    fs::create_directories(home / "typed");
    // Traced: "~/proj " exists with its blank and is kept; "  ~/typed  " names nothing as it
    // stands, so it is trimmed and found; "missing " is found neither way and ends at home.
    const struct {
        std::string stored;
        fs::path used;
    } cases[] = {
        {(home / "proj ").string(), home / "proj "},
        {"~/proj ", home / "proj "},
        {"  ~/typed  ", home / "typed"},
        {(home / "missing ").string(), home},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        auto s = slot("com.apple.Terminal", "Terminal");
        s.workingDirectory = c.stored;
        // The cases reuse one slot id, so each launch replaces the script of the case before, and
        // the text read back belongs to the current case.
        s.startupCommand = "ls";
        ASSERT_TRUE(launch(s));
        EXPECT_NE(readFile(script()).find("cd '" + c.used.string() + "' || true\n"),
                  std::string::npos)
            << readFile(script());
    }
}

// Rewriting an identical configuration would cost the pause again and touch a file Warp may be
// reading, so the second launch must do neither.
TEST_F(TerminalLauncherTest, SecondLaunchLeavesAnUnchangedFileAlone) {
    auto s = slot("dev.warp.Warp-Stable", "Warp");
    s.preferredWindowTitle = "Notes";
    EXPECT_EQ(launch(s), "Notes");
    // A freshly written configuration gets a short pause before Warp is asked to read it.
    EXPECT_NEAR(elapsed(scheduler), 0.12, 1e-9);
    struct stat first {};
    ::stat(warpConfig().c_str(), &first);

    const double before = elapsed(scheduler);
    EXPECT_EQ(launch(s), "Notes");
    // Elapsed time stands still at 0.12 s: the pause belongs to the write and not to the launch.
    EXPECT_NEAR(elapsed(scheduler), before, 1e-9);
    struct stat second {};
    ::stat(warpConfig().c_str(), &second);
    // The inode shows that the file was not replaced by a new one, the two time fields that it was
    // not rewritten in place.
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_EQ(first.st_mtim.tv_nsec, second.st_mtim.tv_nsec);
    EXPECT_EQ(first.st_mtim.tv_sec, second.st_mtim.tv_sec);
}

// Startup commands end up in the generated files and may carry secrets, as here, so group and
// others get no access to the files or to the folders that hold them.
TEST_F(TerminalLauncherTest, GeneratedFilesArePrivateToTheUser) {
    auto term = slot("com.apple.Terminal", "Terminal");
    term.startupCommand = "TOKEN=secret claude";
    auto warp = slot("dev.warp.Warp-Stable", "Warp", kIdA);
    warp.startupCommand = "TOKEN=secret claude";
    ASSERT_TRUE(launch(term));
    ASSERT_TRUE(launch(warp));
    EXPECT_EQ(modeOf(data / "Vantory" / "Launchers"), 0700u);
    // The script has to be executable by its owner, hence 0700, while the configuration is only
    // read and gets 0600.
    EXPECT_EQ(modeOf(script()), 0700u);
    EXPECT_EQ(modeOf(warpConfig()), 0600u);
    EXPECT_EQ(modeOf(warpConfig().parent_path()), 0700u);

    // An unchanged configuration someone opened up is narrowed again.
    ::chmod(warpConfig().c_str(), 0644);
    // The file's own text is passed back in, so there is nothing to write. Narrowing the mode does
    // not count as a write, and the result stays "unchanged".
    EXPECT_EQ(TerminalLauncher::writeIfChanged(warpConfig(), readFile(warpConfig())),
              LaunchFileWriteResult::unchanged);
    EXPECT_EQ(modeOf(warpConfig()), 0600u);
}

TEST_F(TerminalLauncherTest, FailuresYieldNothing) {
    // iTerm2 is not installed: its script is written all the same, nothing opens.
    auto iterm = slot("com.googlecode.iterm2", "iTerm2");
    EXPECT_EQ(launch(iterm), std::nullopt);
    EXPECT_EQ(modeOf(script()), 0700u);

    // Safari is no terminal the launcher knows, so here not even a script is made. The second id
    // is needed because the iTerm2 step has already written the script of the first.
    EXPECT_EQ(launch(slot("com.apple.Safari", "Safari", kIdB)), std::nullopt);
    EXPECT_FALSE(fs::exists(script(kIdB)));

    // Each failNext makes the next call of that name fail. Terminal goes through openDocuments,
    // and Warp with nothing set through openURL, so both routes are shown to pass the failure on
    // as no title.
    desktop.failNext("openDocuments");
    EXPECT_EQ(launch(slot("com.apple.Terminal", "Terminal")), std::nullopt);

    desktop.failNext("openURL");
    EXPECT_EQ(launch(slot("dev.warp.Warp-Stable", "Warp")), std::nullopt);

    // The launchers folder cannot be made: a file stands where it should be.
    TempFolder other;
    writeFile(other.path() / "Vantory", "not a folder");
    TerminalLauncher blocked{desktop, home, other.path()};
    desktop.clearEventLog();
    const auto result =
        runToEnd(scheduler, blocked.launch(slot("com.apple.Terminal", "Terminal"), true));
    // Without this check a launch that never ended could not be told from one that ended with
    // nothing, and the next line would dereference an empty result.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_TRUE(opens().empty());
}

// A file goes only if it has the vantory- prefix, the given extension and an id outside the list.
// So the ffffffff script goes, while 0a1b2c3d.command stays by its id, 0a1b2c3d.yaml by its
// extension and notes.txt by its name.
TEST_F(TerminalLauncherTest, PruningRemovesOnlyStaleFilesAndLinks) {
    const fs::path folder = temp.path() / "configs";
    const fs::path target = temp.path() / "keep-me.txt";
    writeFile(target, "x");
    for (const char* name : {"vantory-0a1b2c3d.command", "vantory-0a1b2c3d.yaml", "notes.txt",
                             "vantory-ffffffff.command"})
        writeFile(folder / name, "x");
    // A real folder with a matching name stays along with its contents, since only files and links
    // are pruned.
    writeFile(folder / "vantory-eeeeeeee.command" / "inside.txt", "x");
    // This link leads to the folder that holds the whole test. Removing through the link instead
    // of the link itself would take the target file and the configurations along.
    fs::create_directory_symlink(temp.path(), folder / "vantory-cccccccc.command");
    fs::create_symlink(target, folder / "vantory-dddddddd.command");

    TerminalLauncher::removeStaleFiles(folder, {*Uuid::parse(kIdA)}, "command");

    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(folder))
        left.insert(e.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"vantory-0a1b2c3d.command", "vantory-0a1b2c3d.yaml",
                                           "notes.txt", "vantory-eeeeeeee.command"}));
    EXPECT_TRUE(fs::exists(folder / "vantory-eeeeeeee.command" / "inside.txt"));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(fs::exists(temp.path() / "keep-me.txt"));
    TerminalLauncher::removeStaleFiles(temp.path() / "missing", {}, "command"); // no error
}

// The first id has both a script and a Warp configuration, so one entry in the list has to protect
// files in two different folders.
TEST_F(TerminalLauncherTest, PruningAfterASaveKeepsOnlyPresentSlots) {
    auto a = slot("com.apple.Terminal", "Terminal", kIdA);
    auto b = slot("com.apple.Terminal", "Terminal", kIdB);
    auto warpA = slot("dev.warp.Warp-Stable", "Warp", kIdA);
    warpA.startupCommand = "claude";
    ASSERT_TRUE(launch(a));
    ASSERT_TRUE(launch(b));
    ASSERT_TRUE(launch(warpA));
    // A configuration of the user's own sits beside the generated ones. It lacks the vantory-
    // prefix and has to survive even the empty list below.
    writeFile(home / ".warp" / "launch_configurations" / "mine.yaml", "x");

    launcher.cleanUpStaleLaunchers({*Uuid::parse(kIdA)});
    EXPECT_TRUE(fs::exists(script(kIdA)));
    EXPECT_FALSE(fs::exists(script(kIdB)));
    EXPECT_TRUE(fs::exists(warpConfig()));

    // An empty list is taken at its word: no slot is left, so the files this launcher generated
    // go, although it launched them itself.
    launcher.cleanUpStaleLaunchers({});
    EXPECT_FALSE(fs::exists(script(kIdA)));
    EXPECT_FALSE(fs::exists(warpConfig()));
    EXPECT_TRUE(fs::exists(home / ".warp" / "launch_configurations" / "mine.yaml"));
    EXPECT_FALSE(fs::exists(home / ".warp-preview")); // missing folders are not made
}

// A clean-up job is made at one moment and run later with the list of slots to keep. What counts
// is whether a slot was launched before or after the job was made, because a list taken then
// cannot know of a later launch.
TEST_F(TerminalLauncherTest, ACleanUpJobRemovesWhenItRunsAndSparesSlotsLaunchedAfterItsList) {
    auto a = slot("com.apple.Terminal", "Terminal", kIdA);
    auto b = slot("com.apple.Terminal", "Terminal", kIdB);
    ASSERT_TRUE(launch(a));
    ASSERT_TRUE(launch(b));

    // Neither slot is in either list. The first list is taken before b is launched again (a
    // slot the list does not know yet), the second after.
    auto before = launcher.staleLauncherCleanUp();
    ASSERT_TRUE(launch(b));
    auto after = launcher.staleLauncherCleanUp();
    EXPECT_TRUE(fs::exists(script(kIdA))); // nothing happens until a job runs
    EXPECT_TRUE(fs::exists(script(kIdB)));

    // Slot a was last launched before this job was made, so its script goes. Slot b was launched
    // again afterwards and is spared, though the list is empty.
    before({});
    EXPECT_FALSE(fs::exists(script(kIdA)));
    EXPECT_TRUE(fs::exists(script(kIdB)));
    // This job was made after b's second launch, so nothing protects b any more.
    after({});
    EXPECT_FALSE(fs::exists(script(kIdB)));
}

// Two instances on other displays share the launcher folders. One's clean-up keeps the files of
// slots the other, still running, launched (its list lacks them until it reads the other's
// saves); once that instance is gone its files are cleaned up like any others.
TEST_F(TerminalLauncherTest, ACleanUpKeepsWhatAnotherRunningInstanceLaunched) {
    auto warpA = slot("dev.warp.Warp-Stable", "Warp", kIdA);
    warpA.startupCommand = "claude";
    // The second launcher is given the same home and data folders, which is what makes the two see
    // each other's files.
    auto other = std::make_unique<TerminalLauncher>(desktop, home, data);
    auto scriptB = slot("com.apple.Terminal", "Terminal", kIdB);
    // value_or flattens the nested optional, so the assertion fails both when the launch never
    // ended and when it ended without a title.
    ASSERT_TRUE(runToEnd(scheduler, other->launch(scriptB, true)).value_or(std::nullopt));
    ASSERT_TRUE(runToEnd(scheduler, other->launch(warpA, true)).value_or(std::nullopt));
    ASSERT_TRUE(fs::exists(script(kIdB)));
    ASSERT_TRUE(fs::exists(warpConfig()));

    // This instance knows neither slot.
    launcher.cleanUpStaleLaunchers({});
    EXPECT_TRUE(fs::exists(script(kIdB)));
    EXPECT_TRUE(fs::exists(warpConfig()));
    // The deferred form has to spare the other instance's files just as the direct call does.
    launcher.staleLauncherCleanUp()({});
    EXPECT_TRUE(fs::exists(script(kIdB)));

    // The other instance's own clean-up still removes what it no longer has.
    other->cleanUpStaleLaunchers({*Uuid::parse(kIdA)});
    EXPECT_FALSE(fs::exists(script(kIdB)));
    EXPECT_TRUE(fs::exists(warpConfig()));

    // Ended (its lock dropped, however it ended): its files and its list go.
    other.reset();
    launcher.staleLauncherCleanUp()({});
    EXPECT_FALSE(fs::exists(warpConfig()));
    std::vector<std::string> lists;
    for (const auto& e : fs::directory_iterator(data / "Vantory" / "Launchers" / "Runs"))
        lists.push_back(e.path().filename().string());
    // Each running instance keeps one list in Runs. The other's list went in the same pass as its
    // configuration.
    EXPECT_EQ(lists.size(), 1u); // this instance's own
}

// The clean-up comes before any launch, so it has to make the folder itself. The write then has to
// rebuild the whole path after it was deleted, again with 0700 on the launchers folder.
TEST(TerminalLauncherFolders, LaunchersFolderIsMadeOnFirstUseAndRemadeByAWrite) {
    ManualScheduler scheduler;
    SimulatedDesktop desktop{scheduler};
    TempFolder temp;
    TerminalLauncher launcher{desktop, temp.path(), temp.path() / "data"};
    const fs::path folder = temp.path() / "data" / "Vantory" / "Launchers";
    launcher.cleanUpStaleLaunchers({});
    EXPECT_TRUE(fs::is_directory(folder));
    fs::remove_all(temp.path() / "data");
    EXPECT_TRUE(TerminalLauncher::writeExecutableScript(folder / "vantory-00000000.command", "x"));
    EXPECT_EQ(modeOf(folder), 0700u);
}

// The order is one of preference, not of installation: Warp is installed last here and still wins
// over Warp Preview.
TEST(TerminalLauncherPreferred, FirstInstalledOfWarpWarpPreviewTerminal) {
    ManualScheduler scheduler;
    SimulatedDesktop desktop{scheduler};
    TempFolder temp;
    TerminalLauncher launcher{desktop, temp.path(), temp.path()};
    using Pair = std::pair<std::string, std::string>;
    // With nothing installed the answer is still Terminal, so a caller always gets a pair.
    // Installing iTerm2 next does not make it a candidate.
    EXPECT_EQ(launcher.preferredTerminal(), Pair("com.apple.Terminal", "Terminal"));
    desktop.installApplication(installed("com.googlecode.iterm2", "iTerm2"));
    desktop.installApplication(installed("dev.warp.Warp-Preview", "Warp Preview"));
    EXPECT_EQ(launcher.preferredTerminal(), Pair("dev.warp.Warp-Preview", "Warp Preview"));
    desktop.installApplication(installed("dev.warp.Warp-Stable", "Warp"));
    EXPECT_EQ(launcher.preferredTerminal(), Pair("dev.warp.Warp-Stable", "Warp"));
}

// The steps run in order on one file, each judged against the text the step before left. The first
// empty text replaces "two" and so counts as written; the second finds the file already empty. The
// parent folders do not exist at the start and are made by the first write.
TEST_F(TerminalLauncherTest, WriteIfChangedRewritesExactlyWhenTheTextDiffers) {
    const fs::path file = temp.path() / "made" / "on" / "demand" / "vantory-0a1b2c3d.yaml";
    struct Step {
        const char* contents;
        LaunchFileWriteResult result;
    };
    const Step steps[] = {
        {"one", LaunchFileWriteResult::written}, {"one", LaunchFileWriteResult::unchanged},
        {"two", LaunchFileWriteResult::written}, {"", LaunchFileWriteResult::written},
        {"", LaunchFileWriteResult::unchanged},  {"one\n", LaunchFileWriteResult::written},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(TerminalLauncher::writeIfChanged(file, step.contents), step.result)
            << '"' << step.contents << '"';
        EXPECT_EQ(readFile(file), step.contents);
    }
    // A pipe in the terminal's folder where the configuration goes is not waited on: it is
    // replaced by the file.
    fs::remove(file);
    // Opening a pipe for reading normally blocks until someone writes to it, so comparing the old
    // text in the plain way would hang the test here.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(TerminalLauncher::writeIfChanged(file, "one"), LaunchFileWriteResult::written);
    EXPECT_EQ(readFile(file), "one");
}

// Warp Preview keeps its configurations in a folder of its own, which the clean-up has to visit as
// well. The same file is first kept by its id and then dropped once only the other id is listed.
TEST_F(TerminalLauncherTest, PruningReachesWarpPreviewConfigurations) {
    auto preview = slot("dev.warp.Warp-Preview", "Warp Preview", kIdB);
    preview.startupCommand = "claude";
    ASSERT_TRUE(launch(preview));
    const fs::path config =
        home / ".warp-preview" / "launch_configurations" / "vantory-ffffffff.yaml";
    ASSERT_TRUE(fs::exists(config));
    launcher.cleanUpStaleLaunchers({*Uuid::parse(kIdB)});
    EXPECT_TRUE(fs::exists(config));
    launcher.cleanUpStaleLaunchers({*Uuid::parse(kIdA)});
    EXPECT_FALSE(fs::exists(config));
}

TEST(TerminalLauncherOrder, GhosttyIsLookedUpBeforeItsScriptAndWarpNeedsItsConfiguration) {
    ManualScheduler scheduler;
    SimulatedDesktop desktop{scheduler};
    TempFolder temp;
    const fs::path home = temp.path() / "home";
    TerminalLauncher launcher{desktop, home, temp.path() / "data"};
    // A launch that never ends yields the text "never finished", so it cannot pass for the nullopt
    // the two cases expect.
    auto run = [&](const char* bundleID) {
        LayoutSlot s;
        s.id = *Uuid::parse(kIdA);
        s.bundleID = bundleID;
        s.appName = "T";
        s.startupCommand = "codex";
        auto result = runToEnd(scheduler, launcher.launch(s, true));
        EXPECT_TRUE(result.has_value()) << bundleID;
        return result.value_or("never finished");
    };

    // Ghostty is not installed: nothing is written, nothing opens.
    EXPECT_EQ(run("com.mitchellh.ghostty"), std::nullopt);
    // This differs from iTerm2, whose script is written before the missing application is noticed.
    EXPECT_FALSE(
        fs::exists(temp.path() / "data" / "Vantory" / "Launchers" / "vantory-0a1b2c3d.command"));

    // Warp's configuration folder cannot be made: no URL is opened.
    desktop.installApplication(installed("dev.warp.Warp-Stable", "Warp"));
    desktop.setURLHandler("warp", "dev.warp.Warp-Stable");
    // A plain file takes the place of the .warp folder, so the configuration cannot be written.
    // The startup command is what makes the launch need one.
    writeFile(home / ".warp", "a file where the folder should be");
    desktop.clearEventLog();
    EXPECT_EQ(run("dev.warp.Warp-Stable"), std::nullopt);
    // Falling back to a bare window would lose the startup command, so no open of any kind may
    // appear, not just no configuration URL.
    for (const auto& e : desktop.eventLog())
        EXPECT_FALSE(e.starts_with("open")) << e;
}
