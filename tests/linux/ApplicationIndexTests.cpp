/*
 * Runs ApplicationIndex on real folders and checks that its entries follow the file system.
 * Changes arrive through the index's file descriptor, are taken in by readEvents() and take effect
 * once the ManualScheduler has run, so the tests drive both by hand. The second test compares a
 * count of entry files read to show that lookups work from memory. The third covers the terminal
 * kinds, which are asked for through free functions but depend on an index being alive.
 */
#include "core/TerminalKind.h"
#include "linux/ApplicationIndex.h"
#include "linux/LinuxInstalledApplications.h"
#include "port/ManualScheduler.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace vantory {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder, named by process id and test name, and a scheduler that runs
// only when the test tells it to.
class ApplicationIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("vantory-index-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        // Folder "a" has to exist before a test builds its index, and the terminal test writes
        // into it without creating it.
        fs::create_directories(root_ / "a");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Writing to the same path again replaces the content, which is how a test changes an entry.
    // The Exec and Icon values are fixed, so entries differ only in path and name.
    void write(const fs::path& relative, const std::string& name) {
        const fs::path file = root_ / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=" << name
                            << "\nExec=app\nIcon=app\n";
    }
    // Asks for current() on each call, so a condition that uses it sees the newest state. An
    // unknown identifier gives nullopt, which lets a removal be awaited like a new name.
    std::optional<std::string> nameOf(const ApplicationIndex& index, const std::string& id) {
        auto e = index.current()->byBundleID(id);
        return e ? std::optional(e->name) : std::nullopt;
    }
    // Hands what inotify reports to the index until the condition holds (or 10 s went by).
    template <typename Condition> bool until(ApplicationIndex& index, Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // The wait ends after 100 ms even if nothing was reported. The result of poll is not
            // needed: the steps below run either way, so work still queued on the scheduler gets
            // its turn and the deadline is checked again.
            pollfd p{index.fileDescriptor(), POLLIN, 0};
            ::poll(&p, 1, 100);
            index.readEvents();
            scheduler_.runUntilIdle();
        }
        return true;
    }

    fs::path root_;
    ManualScheduler scheduler_;
};

TEST_F(ApplicationIndexTest, FollowsEntriesAddedChangedAndRemoved) {
    write("a/old.desktop", "Old");
    // "b" does not exist yet: it is seen through the folder above it.
    ApplicationIndex index(scheduler_, {root_ / "a", root_ / "b" / "applications"});
    int changes = 0;
    const auto subscription = index.onChange([&] { ++changes; });
    // Nothing queued on a ManualScheduler runs by itself, so readiness is checked only after this
    // call.
    scheduler_.runUntilIdle();
    ASSERT_TRUE(index.ready());
    EXPECT_EQ(nameOf(index, "old"), "Old");

    // A step makes one change on disk, then waits until the identifier has the given name, or is
    // gone if the name is nullopt. The order matters: "changed" and "removed" need the file from
    // "added", and "more.desktop" needs the "kde" folder of the step before. A subfolder becomes
    // part of the identifier, so "a/kde/tool.desktop" is found as "kde-tool".
    struct Step {
        const char* what;
        std::function<void()> change;
        std::string id;
        std::optional<std::string> name;
    } steps[] = {
        {"added", [&] { write("a/new.desktop", "New"); }, "new", "New"},
        {"changed", [&] { write("a/new.desktop", "Renamed"); }, "new", "Renamed"},
        {"removed", [&] { fs::remove(root_ / "a" / "new.desktop"); }, "new", std::nullopt},
        {"in a new subfolder", [&] { write("a/kde/tool.desktop", "Tool"); }, "kde-tool", "Tool"},
        {"in a subfolder read before", [&] { write("a/kde/more.desktop", "More"); }, "kde-more",
         "More"},
        {"in a folder that appeared", [&] { write("b/applications/late.desktop", "Late"); }, "late",
         "Late"},
        {"renamed into place",
         [&] {
             // Written outside "a" and without the .desktop ending, so the entry shows up there
             // complete, through a rename alone and with no write inside the folder.
             write("c.tmp", "Moved");
             fs::rename(root_ / "c.tmp", root_ / "a" / "moved.desktop");
         },
         "moved", "Moved"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_TRUE(until(index, [&] { return nameOf(index, step.id) == step.name; }));
    }
    EXPECT_EQ(nameOf(index, "old"), "Old");
    // Only a lower bound, here 7 for the seven steps: creating and writing one file can be
    // reported as several events, so the number of notifications is not exact.
    EXPECT_GE(changes, int(std::size(steps)));
}

TEST_F(ApplicationIndexTest, LookupsAndUnrelatedChangesReadNoEntryFile) {
    for (int i = 0; i < 40; ++i)
        write("a/app" + std::to_string(i) + ".desktop", "App " + std::to_string(i));
    // Shared, because the LinuxInstalledApplications below answers from this same index while the
    // test goes on feeding it events.
    auto index = std::make_shared<ApplicationIndex>(
        scheduler_, std::vector<fs::path>{root_ / "a", root_ / "missing" / "applications"});
    scheduler_.runUntilIdle();
    ASSERT_TRUE(index->ready());
    // Taken after the first load, so the 40 reads done there do not count. The comparison at the
    // end fails if a single entry file is read again.
    const std::size_t readsAfterStart = desktopEntryFilesRead();

    LinuxInstalledApplications installed(index);
    for (int round = 0; round < 50; ++round) {
        EXPECT_EQ(installed.installedApplications().size(), 40u);
        EXPECT_TRUE(installed.application("app7"));
        EXPECT_FALSE(installed.application("absent"));
        EXPECT_TRUE(index->current()->match({"", "", "", "app"}));
        index->readEvents();
        scheduler_.runUntilIdle();
    }
    // A folder whose clock is in the future, and a file beside the watched way, change nothing.
    fs::last_write_time(root_ / "a", fs::file_time_type::clock::now() + std::chrono::hours(24));
    // The folder root_ is the nearest existing one above "missing/applications", so a new file
    // here lies on the way the index has to watch.
    std::ofstream(root_ / "unrelated.txt") << "x";
    // Gives the reports up to 200 ms to arrive, so that the rounds below have them to handle.
    pollfd p{index->fileDescriptor(), POLLIN, 0};
    ::poll(&p, 1, 200);
    for (int round = 0; round < 50; ++round) {
        index->readEvents();
        scheduler_.runUntilIdle();
        EXPECT_TRUE(installed.application("app7"));
    }
    EXPECT_EQ(desktopEntryFilesRead(), readsAfterStart);
}

// The terminal emulators among the entries are terminal kinds while the index stands, and
// listed under their own names; those whose program takes options the program does not know
// cannot be driven. A change in the folders is seen as with any other entry.
TEST_F(ApplicationIndexTest, TerminalEmulatorsOfTheEntriesAreTerminalKinds) {
    // Unlike write(), this sets Exec and Categories, the two values that decide the terminal kind.
    const auto entry = [&](const std::string& id, const std::string& name, const std::string& exec,
                           const std::string& categories) {
        std::ofstream(root_ / "a" / (id + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec
            << "\nCategories=" << categories << "\n";
    };
    entry("foo-term", "Foo Term", "foo-term --login", "System;TerminalEmulator;");
    entry("my-xterm", "My XTerm", "xterm -fa Mono", "TerminalEmulator");
    // Has no TerminalEmulator category, so only its command can make it a terminal.
    entry("shell-here", "Shell Here", "x-terminal-emulator", "System;");
    // The program has to be found behind env, an assignment and a full path.
    entry("env-kitty", "Env Kitty", "env A=1 /opt/kitty/bin/kitty", "GTK;TerminalEmulator;");
    entry("mousepad", "Mousepad", "mousepad %F", "Utility;TextEditor;");
    // The category must match as a whole item: one more letter at the end and the entry is no
    // terminal.
    entry("near-miss", "Near Miss", "near-miss", "TerminalEmulators;");
    {
        // Lives in a block of its own so that it is destroyed before the last check of the test.
        ApplicationIndex index(scheduler_, {root_ / "a"});
        scheduler_.runUntilIdle();
        ASSERT_TRUE(index.ready());
        // An entry that is no terminal still counts as driven, so of these cases only "foo-term"
        // expects false.
        struct Case {
            const char* bundleID;
            bool terminal;
            bool driven;
        };
        const Case cases[] = {
            {"foo-term", true, false}, {"my-xterm", true, true},   {"env-kitty", true, true},
            {"mousepad", false, true}, {"near-miss", false, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.bundleID);
            EXPECT_EQ(terminalAppKind(c.bundleID),
                      c.terminal ? std::optional(TerminalAppKind::emulator) : std::nullopt);
            EXPECT_EQ(terminalCanBeDriven(c.bundleID), c.driven);
        }
        // Whatever the system terminal is, an entry that starts it is a terminal.
        EXPECT_EQ(terminalAppKind("shell-here"), TerminalAppKind::emulator);

        // The picker's list has it under its own name.
        const auto apps =
            LinuxInstalledApplications(std::make_shared<ApplicationIndex>(
                                           DesktopEntryIndex::fromDirectories({root_ / "a"})))
                .installedApplications();
        // The last field is the icon, empty because the entry has no Icon line.
        EXPECT_NE(
            std::find(apps.begin(), apps.end(), InstalledApplication{"foo-term", "Foo Term", ""}),
            apps.end());

        fs::remove(root_ / "a" / "foo-term.desktop");
        ASSERT_TRUE(until(index, [&] { return !index.current()->byBundleID("foo-term"); }));
        EXPECT_EQ(terminalAppKind("foo-term"), std::nullopt);
        // Must still hold after the neighbour was removed and after the temporary index above,
        // built on the same folder, is gone.
        EXPECT_EQ(terminalAppKind("my-xterm"), TerminalAppKind::emulator);
    }
    // The file is still on disk, but with the index destroyed its entries are no longer terminal
    // kinds.
    EXPECT_EQ(terminalAppKind("my-xterm"), std::nullopt);
}

} // namespace
} // namespace vantory
