// The store's saves as a user relies on them: written off the main thread in order with the
// latest list last, failures shown until a save works again, a file that cannot be read left
// whole until it can be merged, two programs on one data folder keeping each other's groups, and
// built-in workspaces whose ids last.

#include "app/VantoryStore.h"

#include "app/SaveNotice.h"
#include "core/WorkspaceJson.h"
#include "port/AtomicFile.h"
#include "port/FileLock.h"
#include "port/ManualScheduler.h"
#include "port/RegularFile.h"
#include "port/RetryTimer.h"
#include "sim/SimulatedDesktop.h"
#include "tests/support/DeferredScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantory;
namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

WorkspaceGroup named(std::string name) {
    WorkspaceGroup g;
    g.id = Uuid::random();
    g.name = std::move(name);
    g.symbolName = "square";
    g.accentHex = "#38BDF8";
    LayoutSlot s;
    s.id = Uuid::random();
    s.bundleID = "org.example.App";
    s.appName = "App";
    s.rect = {0, 0, 1, 1};
    g.slots = {s};
    g.gap = 8;
    g.outerPadding = 8;
    return g;
}

std::vector<std::string> names(const std::vector<WorkspaceGroup>& groups) {
    std::vector<std::string> out;
    for (const auto& g : groups)
        out.push_back(g.name);
    return out;
}

template <typename Scheduler> class SavesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vantory-saves-XXXXXX";
        root = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path file() const { return root / "Vantory" / "workspaces.json"; }
    std::vector<WorkspaceGroup> onDisk() const {
        return decodeWorkspaces(readText(file())).value_or(std::vector<WorkspaceGroup>{});
    }

    std::unique_ptr<VantoryStore> makeStore(WorkspaceFile::Reader reader = {},
                                            bool readInBackground = false) {
        auto store = std::make_unique<VantoryStore>(VantoryStoreEnvironment{
            scheduler, desktop, desktop, root, [this](SharedGroups) { ++prunes; },
            std::move(reader),
            [this](const fs::path& path, std::string_view bytes) -> std::error_code {
                if (diskFull) return std::make_error_code(std::errc::no_space_on_device);
                writes.push_back(decodeWorkspaces(bytes)->size());
                return writeFileAtomically(path, bytes, 0600);
            },
            readInBackground});
        store->onSaveFailed = [this](const WorkspaceSaveState& s) { failures.push_back(s); };
        return store;
    }

    Scheduler scheduler;
    SimulatedDesktop desktop{scheduler};
    fs::path root;
    bool diskFull = false;
    std::vector<std::size_t> writes; // the number of groups of each write, in order
    std::vector<WorkspaceSaveState> failures;
    int prunes = 0;
};

using DeferredSavesTest = SavesTest<DeferredScheduler>;
using StoreSavesTest = SavesTest<ManualScheduler>;

} // namespace

TEST_F(DeferredSavesTest, ASaveSupersededBeforeItStartsIsSkippedAndTheFileEndsWithTheLatest) {
    auto store = makeStore();
    scheduler.runBackground();
    ASSERT_EQ(writes, std::vector<std::size_t>{5}); // the built-ins, written at once
    writes.clear();

    // Three edits while the writer is busy elsewhere: nothing is written on the main thread,
    // and the one write that follows holds all three.
    store->addGroup(named("one"));
    store->addGroup(named("two"));
    store->addGroup(named("three"));
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(onDisk().size(), 5u);
    scheduler.runBackground();
    EXPECT_EQ(writes, std::vector<std::size_t>{8});
    EXPECT_EQ(onDisk(), store->groups());
    EXPECT_EQ(prunes, 1);
}

TEST_F(DeferredSavesTest, WritesFollowTheOrderOfTheEdits) {
    auto store = makeStore();
    scheduler.runBackground();
    writes.clear();
    // One edit queued per write, the next one made while the previous write waits: each write
    // holds one group more than the one before, never an older list after a newer one.
    for (int i = 0; i < 4; ++i) {
        store->addGroup(named("g" + std::to_string(i)));
        if (i % 2 == 1) scheduler.runBackground();
    }
    scheduler.runBackground();
    EXPECT_EQ(writes, (std::vector<std::size_t>{7, 9}));
    EXPECT_EQ(onDisk(), store->groups());
}

TEST_F(DeferredSavesTest, EveryKindOfEditReachesTheFileAsTheListShowsIt) {
    auto store = makeStore();
    scheduler.runBackground();
    const auto first = named("first");
    const auto second = named("second");
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"add", [&] { store->addGroup(first); }},
        {"add another", [&] { store->addGroup(second); }},
        {"rename one in the middle",
         [&] {
             auto g = first;
             g.name = "renamed";
             store->upsertGroup(g);
         }},
        {"upsert a new one", [&] { store->upsertGroup(named("new")); }},
        {"delete one", [&] { store->deleteGroup(first.id); }},
        {"replace the list, reordered",
         [&] {
             auto all = store->groups();
             std::reverse(all.begin(), all.end());
             store->setGroups(all);
         }},
        {"edit after the replace",
         [&] {
             auto g = second;
             g.subtitle = "edited";
             store->upsertGroup(g);
         }},
    };
    for (const auto& [what, edit] : edits) {
        edit();
        scheduler.runBackground();
        EXPECT_EQ(onDisk(), store->groups()) << what;
    }
}

TEST_F(DeferredSavesTest, FlushWritesWhatIsPendingAndLaterSavesAtOnce) {
    auto store = makeStore();
    store->addGroup(named("last edit before quitting"));
    store->flush();
    EXPECT_EQ(onDisk(), store->groups());
    store->deleteGroup(store->groups().front().id);
    EXPECT_EQ(onDisk(), store->groups());
    EXPECT_EQ(writes, (std::vector<std::size_t>{6, 5}));
}

// A file read in the background: what the views see and what may be written before it lands.
TEST_F(DeferredSavesTest, NothingIsWrittenBeforeABackgroundReadAndEarlyEditsJoinTheFile) {
    for (const bool quitBeforeTheReadLands : {false, true}) {
        SCOPED_TRACE(quitBeforeTheReadLands ? "quit before the read lands" : "the read lands");
        fs::create_directories(file().parent_path());
        writeFileAtomically(file(), *encodeWorkspaces({named("Alpha"), named("Beta")}), 0600);
        writes.clear();
        auto store = makeStore({}, true);
        int loaded = 0;
        store->whenGroupsLoaded([&] { ++loaded; });
        std::vector<std::string> announced;
        QObject::connect(store.get(), &VantoryStore::changed, [&, s = store.get()](int property) {
            if (property == int(VantoryStore::Property::groups))
                announced.push_back(std::to_string(s->groups().size()));
        });
        EXPECT_FALSE(store->groupsLoaded());
        EXPECT_TRUE(store->groups().empty());
        // An edit before the read would otherwise replace the file with a list of one.
        store->addGroup(named("Gamma"));
        scheduler.runUntilIdle();
        EXPECT_TRUE(writes.empty());
        EXPECT_EQ(names(onDisk()), (std::vector<std::string>{"Alpha", "Beta"}));
        EXPECT_EQ(loaded, 0);

        if (quitBeforeTheReadLands) {
            store.reset();
            scheduler.runBackground();
        } else {
            scheduler.runBackground();
            EXPECT_TRUE(store->groupsLoaded());
            EXPECT_EQ(loaded, 1);
            EXPECT_EQ(names(store->groups()), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
            EXPECT_EQ(announced, (std::vector<std::string>{"1", "3"}));
        }
        EXPECT_EQ(names(onDisk()), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
        EXPECT_EQ(writes, std::vector<std::size_t>{3});
    }
}

TEST_F(DeferredSavesTest, AProgramEndedBeforeABackgroundReadWithoutEditsWritesNothing) {
    fs::create_directories(file().parent_path());
    writeFileAtomically(file(), *encodeWorkspaces({named("Alpha")}), 0600);
    auto store = makeStore({}, true);
    store.reset();
    scheduler.runBackground();
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(names(onDisk()), std::vector<std::string>{"Alpha"});
}

TEST_F(StoreSavesTest, AFullDiskIsShownUntilASaveWorksAndTheNextChangeRetries) {
    auto store = makeStore();
    scheduler.runUntilIdle();
    diskFull = true;
    store->addGroup(named("kept in memory"));
    scheduler.runUntilIdle();
    store->addGroup(named("also kept"));
    scheduler.runUntilIdle();
    const auto& state = store->saveState();
    EXPECT_EQ(state.kind, WorkspaceSaveState::Kind::failed);
    EXPECT_EQ(state.file, file().string());
    EXPECT_EQ(state.reason, std::make_error_code(std::errc::no_space_on_device).message());
    ASSERT_EQ(failures.size(), 1u); // one toast for the episode, not one per edit
    EXPECT_EQ(onDisk().size(), 5u);

    diskFull = false;
    store->addGroup(named("space again"));
    scheduler.runUntilIdle();
    EXPECT_EQ(store->saveState().kind, WorkspaceSaveState::Kind::saved);
    EXPECT_EQ(names(onDisk()), names(store->groups()));
    EXPECT_EQ(onDisk().size(), 8u);

    diskFull = true; // a new episode is shown again
    store->addGroup(named("full again"));
    scheduler.runUntilIdle();
    EXPECT_EQ(failures.size(), 2u);
}

// A failed save stays pending: written after a pause once there is room again, with the notice
// kept until then; at the end it is tried once more, and when that fails too the old file stays
// whole and stderr says what was not saved.
TEST_F(StoreSavesTest, AnEditMadeWhileSavesFailIsOnDiskOnceSpaceReturnsAndAtQuit) {
    auto store = makeStore();
    scheduler.runUntilIdle();
    using Kind = WorkspaceSaveState::Kind;

    diskFull = true;
    store->addGroup(named("made on a full disk"));
    scheduler.runUntilIdle();
    EXPECT_EQ(store->saveState().kind, Kind::failed);
    scheduler.advance(RetryTimer::firstPause); // still full: tried, failed, shown still
    EXPECT_EQ(store->saveState().kind, Kind::failed);
    EXPECT_EQ(onDisk().size(), 5u);
    diskFull = false;
    scheduler.advance(RetryTimer::longestPause);
    EXPECT_EQ(store->saveState().kind, Kind::saved);
    EXPECT_EQ(names(onDisk()), names(store->groups()));
    EXPECT_EQ(failures.size(), 1u);

    // Failed, then space came back before the end: the end writes it.
    diskFull = true;
    store->addGroup(named("made before quitting"));
    scheduler.runUntilIdle();
    diskFull = false;
    store->flush();
    EXPECT_EQ(names(onDisk()), names(store->groups()));
    EXPECT_EQ(store->saveState().kind, Kind::saved);

    // Still full at the end: the file keeps the list it had, and stderr says so.
    auto second = makeStore();
    scheduler.runUntilIdle();
    const std::string before = readText(file());
    diskFull = true;
    second->addGroup(named("lost on a full disk"));
    scheduler.runUntilIdle();
    ::testing::internal::CaptureStderr();
    second->flush();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("not saved"), std::string::npos) << said;
    EXPECT_NE(said.find(file().string() + " keeps its earlier content"), std::string::npos) << said;
    EXPECT_EQ(readText(file()), before);
}

// A settings write that fails is told like a failed save: a toast once per episode, and a state
// the Studio's notice shows until a write works.
TEST_F(StoreSavesTest, AFailedSettingsWriteIsShownLikeAFailedSave) {
    struct TellingSettings : Settings {
        explicit TellingSettings(Settings& values) : values(values) {}
        std::optional<SettingValue> value(std::string_view key) override {
            return values.value(key);
        }
        void setString(std::string_view key, std::string_view value) override {
            values.setString(key, value);
        }
        void setBool(std::string_view key, bool value) override { values.setBool(key, value); }
        void setNumber(std::string_view key, double value) override {
            values.setNumber(key, value);
        }
        void remove(std::string_view key) override { values.remove(key); }
        std::optional<bool> foreignBool(std::string_view domain, std::string_view key) override {
            return values.foreignBool(domain, key);
        }
        void onWriteFinished(std::function<void(const SettingsWriteOutcome&)> l) override {
            listener = std::move(l);
        }
        Settings& values;
        std::function<void(const SettingsWriteOutcome&)> listener;
    } settings{desktop};
    using Result = SettingsWriteOutcome::Result;
    using Kind = WorkspaceSaveState::Kind;
    const std::string path = "/home/ann/.config/Vantory/settings.json";
    const auto full = std::make_error_code(std::errc::no_space_on_device);
    {
        VantoryStore store{VantoryStoreEnvironment{scheduler, settings, desktop, root, {}}};
        store.onSaveFailed = [this](const WorkspaceSaveState& s) { failures.push_back(s); };
        ASSERT_TRUE(settings.listener);
        const struct {
            Result result;
            Kind kind;
            std::size_t toasts;
        } steps[] = {
            {Result::failed, Kind::failed, 1},
            {Result::failed, Kind::failed, 1}, // the same episode
            {Result::written, Kind::saved, 1},
            {Result::unreadable, Kind::unreadable, 2},
        };
        for (const auto& step : steps) {
            settings.listener(
                {step.result, path, step.result == Result::written ? std::error_code() : full});
            EXPECT_EQ(store.settingsSaveState().kind, step.kind);
            EXPECT_EQ(failures.size(), step.toasts);
            EXPECT_EQ(settingsSaveNotice(store.settingsSaveState()).has_value(),
                      step.kind != Kind::saved);
        }
        EXPECT_EQ(failures.back().file, path);
        EXPECT_EQ(failures.back().reason, full.message());
    }
    EXPECT_FALSE(settings.listener); // no word reaches a store that is gone
}

// Temporary files that killed writes left in the data folder go at the next start, unless
// another instance is writing the file at that moment.
TEST_F(StoreSavesTest, TemporaryFilesOfKilledWritesAreRemovedAtStart) {
    fs::create_directories(root / "Vantory");
    const fs::path abandoned = root / "Vantory" / ".workspaces.json.Zp3kQ1";
    std::ofstream(abandoned) << "[{\"id\":";
    {
        const auto writing =
            FileLock::onFile(root / "Vantory" / ".workspaces.lock", FileLock::Wait::no);
        auto store = makeStore();
        scheduler.runUntilIdle();
        EXPECT_TRUE(fs::exists(abandoned));
    }
    auto store = makeStore();
    scheduler.runUntilIdle();
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_EQ(onDisk().size(), 5u);
}

// A pipe in the workspaces file's place: the start does not wait on it, says it cannot be
// read, and leaves it as it is.
TEST_F(StoreSavesTest, APipeForTheWorkspacesFileIsReadAsUnreadableWithoutBlocking) {
    fs::create_directories(root / "Vantory");
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    auto store = makeStore();
    scheduler.runUntilIdle();
    EXPECT_EQ(store->saveState().kind, WorkspaceSaveState::Kind::unreadable);
    EXPECT_EQ(store->saveState().reason, make_error_code(RegularFileError::notRegular).message());
    store->addGroup(named("waits in memory"));
    scheduler.runUntilIdle();
    EXPECT_EQ(fs::status(file()).type(), fs::file_type::fifo);
}

TEST_F(StoreSavesTest, EditsMadeWhileTheFileCannotBeReadAreMergedOnceItCan) {
    const auto mine = std::vector<WorkspaceGroup>{named("P"), named("Q")};
    fs::create_directories(file().parent_path());
    ASSERT_FALSE(writeFileAtomically(file(), *encodeWorkspaces(mine), 0600));
    bool denied = true;
    auto store = makeStore([&](const fs::path& path) {
        if (denied)
            return WorkspaceFile::ReadResult{WorkspaceFile::ReadStatus::unreadable,
                                             {},
                                             std::make_error_code(std::errc::permission_denied)};
        return WorkspaceFile::readFromDisk(path);
    });
    scheduler.runUntilIdle();
    EXPECT_EQ(store->saveState().kind, WorkspaceSaveState::Kind::unreadable);
    EXPECT_EQ(store->saveState().reason,
              std::make_error_code(std::errc::permission_denied).message());

    // The built-ins stand in; an edit waits in memory and the file is left whole.
    auto edited = store->groups()[1];
    edited.name = "Dev Forge, renamed";
    store->upsertGroup(edited);
    store->addGroup(named("N"));
    scheduler.runUntilIdle();
    EXPECT_EQ(onDisk(), mine);
    EXPECT_EQ(failures.size(), 1u);

    // Readable again: the next change merges into what the file holds. Built-ins nobody
    // touched are not added to the user's own list.
    denied = false;
    store->addGroup(named("M"));
    scheduler.runUntilIdle();
    EXPECT_EQ(names(onDisk()),
              (std::vector<std::string>{"P", "Q", "Dev Forge, renamed", "N", "M"}));
    EXPECT_EQ(names(store->groups()), names(onDisk()));
    EXPECT_EQ(store->saveState().kind, WorkspaceSaveState::Kind::saved);
}

TEST_F(StoreSavesTest, TwoProgramsOnOneDataFolderKeepEachOthersGroups) {
    auto first = makeStore();
    scheduler.runUntilIdle();
    auto second = makeStore();
    scheduler.runUntilIdle();
    EXPECT_EQ(second->groups(), first->groups()); // the second adopts the built-ins on disk

    first->addGroup(named("from the first"));
    scheduler.runUntilIdle();
    second->addGroup(named("from the second"));
    scheduler.runUntilIdle();
    auto renamed = first->groups()[0];
    renamed.name = "Deep Work, first's name";
    first->upsertGroup(renamed);
    scheduler.runUntilIdle();
    second->deleteGroup(second->groups()[4].id);
    scheduler.runUntilIdle();

    const std::vector<std::string> expected{"Deep Work, first's name", "Dev Forge",
                                            "Research 3-Col",          "Meeting Deck",
                                            "from the first",          "from the second"};
    EXPECT_EQ(names(onDisk()), expected);
    EXPECT_EQ(names(second->groups()), expected);
    // The first learns of the second's edits at its next save.
    first->upsertGroup(first->groups()[1]);
    scheduler.runUntilIdle();
    EXPECT_EQ(names(first->groups()), expected);
    EXPECT_EQ(names(onDisk()), expected);
}

TEST_F(StoreSavesTest, BuiltInsKeepTheirIdsAcrossARestartSoTheMeetingGroupStaysChosen) {
    auto first = makeStore();
    scheduler.runUntilIdle();
    const auto meeting = first->meetingGroupID();
    ASSERT_TRUE(meeting);
    first.reset();

    auto next = makeStore();
    EXPECT_EQ(next->meetingGroupID(), meeting);
    EXPECT_TRUE(std::any_of(next->groups().begin(), next->groups().end(),
                            [&](const auto& g) { return g.id == *meeting; }));
}

TEST(StoreSavesOnARealDisk, AFullDiskFailsTheSaveLeavesTheFileWholeAndNoTemporaryFile) {
    // A tiny file system of its own (needs root to mount one).
    char pattern[] = "/tmp/vantory-full-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    const std::string mount = "mount -t tmpfs -o size=64k tmpfs " + root.string() + " 2>/dev/null";
    if (geteuid() != 0 || std::system(mount.c_str()) != 0) {
        fs::remove(root);
        GTEST_SKIP() << "cannot mount a small file system here";
    }
    {
        ManualScheduler scheduler;
        SimulatedDesktop desktop{scheduler};
        VantoryStore store{VantoryStoreEnvironment{scheduler, desktop, desktop, root, {}}};
        scheduler.runUntilIdle();
        const fs::path file = root / "Vantory" / "workspaces.json";
        const std::string before = readText(file);
        ASSERT_EQ(decodeWorkspaces(before)->size(), 5u);
        // Fill what is left.
        {
            std::ofstream filler(root / "filler", std::ios::binary);
            const std::string block(1024, 'x');
            for (int i = 0; i < 128 && filler; ++i)
                filler << block << std::flush;
        }
        WorkspaceGroup big = named("big");
        big.subtitle = std::string(8 * 1024, 's');
        store.addGroup(big);
        scheduler.runUntilIdle();
        EXPECT_EQ(store.saveState().kind, WorkspaceSaveState::Kind::failed);
        EXPECT_EQ(store.saveState().reason,
                  std::make_error_code(std::errc::no_space_on_device).message());
        EXPECT_EQ(readText(file), before);
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(root / "Vantory"))
            left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{".workspaces.lock", "workspaces.json"}));

        fs::remove(root / "filler");
        store.addGroup(named("room again"));
        scheduler.runUntilIdle();
        EXPECT_EQ(store.saveState().kind, WorkspaceSaveState::Kind::saved);
        EXPECT_EQ(decodeWorkspaces(readText(file))->size(), 7u);
    }
    EXPECT_EQ(std::system(("umount " + root.string()).c_str()), 0);
    fs::remove_all(root);
}

TEST(SaveNotice, NamesTheFileTheReasonAndTheSetAsideCopy) {
    using Kind = WorkspaceSaveState::Kind;
    const std::string file = "/home/u/.local/share/Vantory/workspaces.json";
    const std::string copy = file + ".bad-2026-12-16T20-00-00Z";
    struct Case {
        WorkspaceSaveState state;
        const char* title; // none: no notice
        std::vector<std::string> named;
    } cases[] = {
        {{Kind::saved, file, "", std::nullopt}, nullptr, {}},
        {{Kind::failed, file, "No space left on device", std::nullopt},
         "Changes not saved",
         {file, "No space left on device", "next change"}},
        {{Kind::unreadable, file, "Permission denied", std::nullopt},
         "Saved workspaces cannot be read",
         {file, "Permission denied", "chmod u+rw " + file}},
        {{Kind::saved, file, "", copy}, "Saved workspaces were damaged", {file, copy}},
        // A failure says so first, even after a damaged file was set aside.
        {{Kind::failed, file, "Read-only file system", copy}, "Changes not saved", {file}},
    };
    for (const auto& c : cases) {
        const auto notice = saveNotice(c.state);
        // The settings file's notice speaks of the settings, for the same states.
        const auto settings = settingsSaveNotice(c.state);
        EXPECT_EQ(settings.has_value(), c.state.kind != Kind::saved);
        if (settings) {
            EXPECT_NE(settings->title.find("Settings"), std::string::npos);
            EXPECT_NE(settings->detail.find(c.state.reason), std::string::npos);
        }
        ASSERT_EQ(notice.has_value(), c.title != nullptr) << c.state.reason;
        if (!notice) continue;
        EXPECT_EQ(notice->title, c.title);
        for (const auto& name : c.named)
            EXPECT_NE(notice->detail.find(name), std::string::npos) << notice->detail;
    }
}
