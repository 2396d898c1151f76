/*
 * Exercises the store that holds workspace groups, settings and wheel state, using a real
 * temporary folder for the group file and a simulated desktop for settings. Tests get their store
 * from the fixture's makeStore, which records change announcements and prune calls in two vectors
 * shared by all stores of that test. After an edit to the groups, a test runs the manual scheduler
 * until idle before it looks at the file or the prune record. Settings live in the simulated
 * desktop, which outlasts a store, so building a second store in the same test plays the part of
 * the next launch.
 */
#include "app/VantoryStore.h"

#include "app/Observation.h"
#include "core/DefaultWorkspaces.h"
#include "core/LayoutResolver.h"
#include "core/WorkspaceJson.h"
#include "port/ManualScheduler.h"
#include "sim/SimulatedDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace vantory;
namespace fs = std::filesystem;

namespace {

using P = VantoryStore::Property;

// Binary mode keeps the bytes as they are, so results can be compared byte for byte. A file that
// cannot be opened gives an empty string, just like an empty file.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates the parent folders first and replaces what the file held. The stream is a temporary that
// closes at the end of its statement, so the text is on disk before a store is built.
void writeText(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Every call draws a new random id, so two slots with the same rectangle still differ. The
// rectangle is x, y, width, height as fractions: {0.5, 0, 0.5, 1} covers x from 0.5 to 1 at full
// height.
LayoutSlot slot(NormalizedRect r, std::string app = "com.example.App") {
    return {Uuid::random(), app,          "App",        std::nullopt, r,           100, 100,
            std::nullopt,   std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

WorkspaceGroup group(std::string name, std::vector<LayoutSlot> slots = {}) {
    return {Uuid::random(),   std::move(name), "", "square", "#38BDF8",
            std::move(slots), false,           8,  8};
}

// The slots cover x from 0 to 0.5 and from 0.5 to 1, so they touch without overlapping. The tests
// rely on such a group needing no repair.
WorkspaceGroup halves(std::string name) {
    return group(std::move(name), {slot({0, 0, 0.5, 1}), slot({0.5, 0, 0.5, 1})});
}

// The callbacks set up in makeStore capture the fixture, so a store must not outlive it. The
// stores are locals of the test bodies, which end before the fixture does.
class StoreTest : public ::testing::Test {
protected:
    // mkdtemp replaces the X characters in place, hence the writable array rather than a pointer
    // to a literal. It also creates the folder, so each test starts with an empty root of its own.
    void SetUp() override {
        char tmpl[] = "/tmp/vantory-store-XXXXXX";
        root = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(root); }

    // Where the store is expected to keep its groups below the root it is given. The folder is not
    // created here, so that tests can see the store create it.
    fs::path file() const { return root / "Vantory" / "workspaces.json"; }

    // Passes the same desktop for two roles of the environment. With the default empty reader the
    // store reads the real file; a test that needs a read to fail hands in its own.
    std::unique_ptr<VantoryStore> makeStore(WorkspaceFile::Reader reader = {}) {
        auto store = std::make_unique<VantoryStore>(VantoryStoreEnvironment{
            scheduler, desktop, desktop, root,
            [this](SharedGroups groups) { pruned.push_back(slotIDs(groups)); }, std::move(reader)});
        // Connected after construction, so anything announced while the store is being built is
        // not recorded. A second store in the same test adds to the same vector, which is why
        // tests clear it before counting.
        QObject::connect(store.get(), &VantoryStore::changed,
                         [this](int p) { announced.push_back(static_cast<P>(p)); });
        return store;
    }

    // The desktop is constructed from the scheduler, so the scheduler has to be declared before
    // it.
    ManualScheduler scheduler;
    SimulatedDesktop desktop{scheduler};
    fs::path root;
    // One entry per prune call, holding the slot ids of the groups handed over. The size therefore
    // counts the calls, and the contents show which slots were still in use.
    std::vector<std::set<Uuid>> pruned;
    std::vector<P> announced;
};

} // namespace

// The cases run in order on one store and build on each other. "none again" is quiet because the
// case before it already cleared the id, and the toast with another subtitle differs from the one
// set just before. A new case in the middle can change what later ones should announce. updatePins
// announces even when its callback changes nothing.
TEST_F(StoreTest, SettersAnnounceOnlyRealChanges) {
    auto store = makeStore();
    auto windows = std::vector<LiveWindowItem>{{1, 812, "a", "A", "one", {0, 0, 10, 10}},
                                               {2, 812, "a", "A", "two", {10, 0, 10, 10}}};
    store->setLiveWindows(windows);
    auto id = Uuid::random();
    store->setActiveStickyGroupID(id);
    store->setFocusCutoutRects({{0, 0, 5, 5}});
    store->setActiveToast(ActionToastPayload{id, "t", "", "s", "#FFFFFF"});
    announced.clear();

    struct Case {
        const char* what;
        std::function<void()> assign;
        bool announces;
    } cases[] = {
        {"same live windows", [&] { store->setLiveWindows(windows); }, false},
        {"live windows reordered",
         [&] {
             store->setLiveWindows({windows[1], windows[0]});
         },
         true},
        {"same optional id", [&] { store->setActiveStickyGroupID(id); }, false},
        {"optional id to none", [&] { store->setActiveStickyGroupID(std::nullopt); }, true},
        {"none again", [&] { store->setActiveStickyGroupID(std::nullopt); }, false},
        {"equal rectangles",
         [&] {
             store->setFocusCutoutRects({{0, 0, 5, 5}});
         },
         false},
        {"other rectangle",
         [&] {
             store->setFocusCutoutRects({{0, 0, 5, 6}});
         },
         true},
        {"equal toast",
         [&] {
             store->setActiveToast(ActionToastPayload{id, "t", "", "s", "#FFFFFF"});
         },
         false},
        {"toast with other subtitle",
         [&] {
             store->setActiveToast(ActionToastPayload{id, "t", "x", "s", "#FFFFFF"});
         },
         true},
        {"same ring", [&] { store->setActiveRing(WheelRing::workspaces); }, false},
        {"other ring", [&] { store->setActiveRing(WheelRing::tactical); }, true},
        {"hover index set", [&] { store->setHoveredSliceIndex(0); }, true},
        {"hover same", [&] { store->setHoveredSliceIndex(0); }, false},
        {"pins changed in place", [&] { store->updatePins([](auto&) {}); }, true},
    };
    for (const auto& c : cases) {
        announced.clear();
        c.assign();
        EXPECT_EQ(!announced.empty(), c.announces) << c.what;
    }
}

// NaN is unequal to itself, so a setter that stays quiet on equal values still sees a change when
// NaN is set twice. Resetting a state that is already reset finds nothing different and announces
// nothing.
TEST_F(StoreTest, NaNAlwaysAnnouncesAndResetIsQuietWhenAlreadyReset) {
    auto store = makeStore();
    auto& pointer = store->pointerState();
    int changes = 0;
    QObject::connect(&pointer, &WheelPointerState::changed, [&](int) { ++changes; });
    pointer.reset();
    EXPECT_EQ(changes, 0);
    pointer.setDistance(std::nan(""));
    pointer.setDistance(std::nan(""));
    EXPECT_EQ(changes, 2);
    // The distance is still NaN from above, so together with these two all three values differ
    // from their reset state.
    pointer.setVector({3, 4});
    pointer.setAngle(1.0);
    changes = 0;
    pointer.reset(); // vector, angle and distance each change once
    EXPECT_EQ(changes, 3);
}

// Both values set here are the defaults, so nothing changes in memory and nothing is announced.
// The write and the trigger mode callback must happen all the same.
TEST_F(StoreTest, PersistedSettersWriteOnEverySet) {
    auto store = makeStore();
    int modeCalls = 0;
    store->onTriggerModeChanged = [&](TriggerMode m) {
        ++modeCalls;
        EXPECT_EQ(m, TriggerMode::optionTab);
    };
    // Removing the keys first means that a value found afterwards can only come from the setters.
    desktop.remove("triggerMode");
    desktop.remove("hapticsEnabled");
    announced.clear();
    store->setTriggerMode(TriggerMode::optionTab);
    store->setHapticsEnabled(true);
    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(modeCalls, 1);
    EXPECT_EQ(desktop.value("triggerMode"), SettingValue(std::string("optionTab")));
    EXPECT_EQ(desktop.value("hapticsEnabled"), SettingValue(true));

    store->setWheelVisualStyle(WheelVisualStyle::liquidOptic);
    EXPECT_EQ(desktop.value("wheelVisualStyle"), SettingValue(std::string("liquidOptic")));
    // No group is stored as an absent key, not as an empty string.
    store->setMeetingGroupID(std::nullopt);
    EXPECT_FALSE(desktop.value("meetingGroupID"));
}

// Enum names are matched with their exact case, and a value of the wrong type counts as not
// stored. So "CapsLock" and true both give optionTab, and 0.0 does not turn haptics off.
TEST_F(StoreTest, SettingsReadBackWithTheirDefaults) {
    struct Case {
        const char* key;
        std::optional<SettingValue> stored;
        std::function<bool(VantoryStore&)> check;
    } cases[] = {
        {"triggerMode", std::nullopt,
         [](auto& s) { return s.triggerMode() == TriggerMode::optionTab; }},
        {"triggerMode", SettingValue(std::string("capsLock")),
         [](auto& s) { return s.triggerMode() == TriggerMode::capsLock; }},
        {"triggerMode", SettingValue(std::string("CapsLock")),
         [](auto& s) { return s.triggerMode() == TriggerMode::optionTab; }},
        {"triggerMode", SettingValue(true),
         [](auto& s) { return s.triggerMode() == TriggerMode::optionTab; }},
        {"wheelVisualStyle", std::nullopt,
         [](auto& s) { return s.wheelVisualStyle() == WheelVisualStyle::tacticalHUD; }},
        {"wheelVisualStyle", SettingValue(std::string("liquidOptic")),
         [](auto& s) { return s.wheelVisualStyle() == WheelVisualStyle::liquidOptic; }},
        {"wheelVisualStyle", SettingValue(std::string("LiquidOptic")),
         [](auto& s) { return s.wheelVisualStyle() == WheelVisualStyle::tacticalHUD; }},
        {"hapticsEnabled", std::nullopt, [](auto& s) { return s.hapticsEnabled(); }},
        {"hapticsEnabled", SettingValue(false), [](auto& s) { return !s.hapticsEnabled(); }},
        {"hapticsEnabled", SettingValue(0.0), [](auto& s) { return s.hapticsEnabled(); }},
        {"showDesktopGhostPreview", SettingValue(std::string("no")),
         [](auto& s) { return s.showDesktopGhostPreview(); }},
        {"hideOtherAppsOnApply", SettingValue(false),
         [](auto& s) { return !s.hideOtherAppsOnApply(); }},
    };
    for (const auto& c : cases) {
        // The value is put in place before the store is built, as it would be at launch. Assigning
        // none after the check removes the key, so no case sees the value of another.
        desktop.setSettingValue(c.key, c.stored);
        auto store = makeStore();
        EXPECT_TRUE(c.check(*store)) << c.key;
        desktop.setSettingValue(c.key, std::nullopt);
    }
}

TEST_F(StoreTest, StageManagerAndTrustAreReadAtLaunch) {
    desktop.setTrusted(true);
    desktop.setForeignBool("com.apple.WindowManager", "GloballyEnabled", true);
    auto store = makeStore();
    EXPECT_TRUE(store->accessibilityGranted());
    EXPECT_TRUE(store->isStageManagerEnabled());
    // Taking the foreign value away, rather than setting it to false, must also read as off once
    // the store refreshes.
    desktop.setForeignBool("com.apple.WindowManager", "GloballyEnabled", std::nullopt);
    store->refreshStageManagerEnabled();
    EXPECT_FALSE(store->isStageManagerEnabled());
}

// A stored id that parses wins even when no group has it. Otherwise the first group in file order
// whose name contains "meeting", in any letter case, is chosen and its id stored: "Team MEETING
// notes" comes before "meeting two". With no such name the result is none and no key is written.
TEST_F(StoreTest, MeetingGroupFoundByStoredIdByNameOrNone) {
    auto plan = halves("Plan");
    auto team = halves("Team MEETING notes");
    auto later = halves("meeting two");
    writeText(file(), *encodeWorkspaces({plan, team, later}));

    auto dangling = Uuid::random();
    desktop.setSettingValue("meetingGroupID", SettingValue(dangling.toString()));
    EXPECT_EQ(makeStore()->meetingGroupID(), dangling);

    desktop.setSettingValue("meetingGroupID", SettingValue(std::string("not an id")));
    EXPECT_EQ(makeStore()->meetingGroupID(), team.id);
    EXPECT_EQ(desktop.value("meetingGroupID"), SettingValue(team.id.toString()));

    writeText(file(), *encodeWorkspaces({plan}));
    // The step above stored the team's id. Left in place, it would be taken as it is, like the
    // dangling one, and the name search would not run.
    desktop.setSettingValue("meetingGroupID", std::nullopt);
    EXPECT_EQ(makeStore()->meetingGroupID(), std::nullopt);
    EXPECT_FALSE(desktop.value("meetingGroupID"));
}

TEST_F(StoreTest, HoveredSliceWithinBoundsOnly) {
    auto store = makeStore();
    auto count = static_cast<int>(store->currentSlices().size());
    // Guards the access to slice 0 below and keeps the index equal to count apart from a valid
    // one.
    ASSERT_GT(count, 0);
    // The nearest indices outside the range on either side. Setting them is allowed; it is the
    // lookup that yields none.
    for (int index : {-1, count}) {
        store->setHoveredSliceIndex(index);
        EXPECT_FALSE(store->hoveredSlice()) << index;
    }
    store->setHoveredSliceIndex(0);
    EXPECT_EQ(store->hoveredSlice(), store->currentSlices()[0]);
}

TEST_F(StoreTest, ReadingTheFile) {
    auto clean = halves("Clean");
    // The slots span 0 to 0.7 and 0.3 to 1, so they share the strip from 0.3 to 0.7 and the layout
    // needs repair.
    auto overlapping = group("Overlap", {slot({0, 0, 0.7, 1}), slot({0.3, 0, 0.7, 1})});
    // Swaps the leading bracket for a bracket, a line break and a space. The JSON means the same
    // but its bytes differ from what the encoder writes, so an unneeded save would show.
    auto pretty = "[\n " + encodeWorkspaces({clean}).value().substr(1);

    // Whenever the built-ins stand in, they are written at once (a damaged file set aside
    // first), so that their ids last.
    struct Case {
        const char* what;
        std::optional<std::string> body; // none: no file
        bool defaults;
        // When false, the file must keep its exact bytes, so such a case needs a body to compare
        // with.
        bool rewritten;
        bool setAside;
    } cases[] = {
        {"missing", std::nullopt, true, true, false},
        {"not JSON", std::string("{oops"), true, true, true},
        {"empty array", std::string("[]"), true, true, false},
        {"one group lacks a key", std::string(R"([{"id":"x"}])"), true, true, true},
        {"clean, other formatting", pretty, false, false, false},
        {"needs repair", *encodeWorkspaces({overlapping}), false, true, false},
    };
    for (const auto& c : cases) {
        // Clears away backups and the lock left by the case before, not just the file.
        fs::remove_all(root / "Vantory");
        if (c.body) writeText(file(), *c.body);
        pruned.clear();
        auto store = makeStore();
        scheduler.runUntilIdle();
        EXPECT_TRUE(fs::is_directory(root / "Vantory")) << c.what;
        // The built-ins are recognised by their count of five and the name of the first. The cases
        // with their own groups hold one group each, so they cannot be mistaken for them.
        EXPECT_EQ(store->groups().size() == 5 && store->groups()[0].name == "Deep Work", c.defaults)
            << c.what;
        if (c.rewritten) {
            auto onDisk = decodeWorkspaces(readText(file()));
            ASSERT_TRUE(onDisk) << c.what;
            // Comparing whole groups covers the ids too: those in memory and those written must be
            // the same, or the next launch would know the groups by other ids.
            EXPECT_EQ(*onDisk, store->groups()) << c.what;
        } else {
            EXPECT_EQ(readText(file()), *c.body) << c.what;
        }
        EXPECT_EQ(store->saveState().setAsideCopy.has_value(), c.setAside) << c.what;
        if (c.setAside) {
            EXPECT_EQ(readText(*store->saveState().setAsideCopy), *c.body) << c.what;
        }
        EXPECT_EQ(store->saveState().kind, WorkspaceSaveState::Kind::saved) << c.what;
        // Writing at launch, whether for built-ins or for a repair, does not prune; that follows
        // edits.
        EXPECT_TRUE(pruned.empty()) << c.what;
    }
}

TEST_F(StoreTest, SavesAreAtomicAndPruneUnlessEncodingFails) {
    auto store = makeStore();
    // Lets the launch write of the built-ins finish, so that the counts below belong to the edit
    // alone.
    scheduler.runUntilIdle();
    auto g = halves("Two");
    store->addGroup(g);
    scheduler.runUntilIdle();
    auto onDisk = decodeWorkspaces(readText(file()));
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(*onDisk, store->groups());
    ASSERT_EQ(pruned.size(), 1u);
    EXPECT_TRUE(pruned[0].count(g.slots[0].id));
    // Nothing but the file (and the folder's write lock) is left in the folder: the temporary
    // file was renamed into place.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root / "Vantory"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".workspaces.lock", "workspaces.json"}));
    EXPECT_NE(readText(file()).find("\"#38BDF8\""), std::string::npos);

    // JSON has no way to write NaN, so this group makes encoding of the whole list fail. The file
    // then keeps its former bytes and pruning is skipped.
    auto bad = halves("NaN");
    bad.gap = std::nan("");
    auto before = readText(file());
    pruned.clear();
    store->addGroup(bad);
    scheduler.runUntilIdle();
    EXPECT_EQ(readText(file()), before);
    EXPECT_TRUE(pruned.empty());
    // Five built-ins, "Two" and the group that could not be encoded.
    EXPECT_EQ(store->groups().size(), 7u); // memory keeps the edit
}

// In contrast to a failed encoding, a failed write does not hold back pruning. The edit also stays
// in memory: five built-ins and one more make six.
TEST_F(StoreTest, FailedWriteStillPrunes) {
    // A plain file takes the folder's path, so neither the folder nor anything inside it can be
    // created.
    writeText(root / "Vantory", "a file where the folder should be");
    auto store = makeStore();
    store->upsertGroup(halves("x"));
    scheduler.runUntilIdle();
    EXPECT_EQ(pruned.size(), 1u);
    EXPECT_EQ(store->groups().size(), 6u);
}

// Adding does not check for an id already present, so two groups can share one. Upsert then
// replaces the first match and leaves the twin alone, while delete removes both.
TEST_F(StoreTest, GroupEditsWithDuplicateIds) {
    auto store = makeStore();
    // Starts from an empty list in place of the built-ins. The idle run completes that save before
    // the records are cleared.
    store->setGroups({});
    scheduler.runUntilIdle();
    auto a = halves("A");
    auto twin = a;
    twin.name = "A twin";
    announced.clear();
    pruned.clear();

    store->addGroup(a);
    scheduler.runUntilIdle();
    store->addGroup(twin);
    scheduler.runUntilIdle();
    ASSERT_EQ(store->groups().size(), 2u);

    auto renamed = a;
    renamed.name = "A renamed";
    store->upsertGroup(renamed);
    scheduler.runUntilIdle();
    EXPECT_EQ(store->groups()[0].name, "A renamed");
    EXPECT_EQ(store->groups()[1].name, "A twin");

    store->upsertGroup(renamed); // equal replacement still saves and announces
    scheduler.runUntilIdle();
    store->setActiveStickyGroupID(a.id);
    store->setMeetingGroupID(a.id);
    announced.clear();
    store->deleteGroup(a.id);
    scheduler.runUntilIdle();
    EXPECT_TRUE(store->groups().empty());
    EXPECT_EQ(store->activeStickyGroupID(), std::nullopt);
    // Deleting a group clears the sticky id that pointed to it but leaves the meeting id dangling,
    // which a later launch accepts as well.
    EXPECT_EQ(store->meetingGroupID(), a.id);
    EXPECT_EQ(announced, (std::vector<P>{P::groups, P::activeStickyGroupID}));

    announced.clear();
    store->deleteGroup(Uuid::random()); // nothing removed: still saved and announced
    scheduler.runUntilIdle();
    EXPECT_EQ(announced, (std::vector<P>{P::groups}));
    // Two adds, two upserts and two deletes, each followed by its own idle run. The prune count
    // includes the upsert that changed nothing and the delete that found nothing.
    EXPECT_EQ(pruned.size(), 6u);
    // An emptied list is saved as an empty array, which the next launch replaces with the
    // built-ins.
    EXPECT_EQ(readText(file()), "[]");
}

TEST_F(StoreTest, EditsStoreRepairedCopies) {
    auto store = makeStore();
    auto overlapping = group("Overlap", {slot({0, 0, 0.7, 1}), slot({0.3, 0, 0.7, 1})});
    store->upsertGroup(overlapping);
    // Makes sure that the input really needed repair; without this, the next check could pass on
    // an unchanged copy.
    EXPECT_NE(store->groups().back(), overlapping);
    EXPECT_EQ(store->groups().back(), LayoutResolver::repairLayout(overlapping));
}

TEST_F(StoreTest, UnusableFileIsKeptBesideAndTheStudioIsToldWhere) {
    // This is valid JSON, but the group lacks required keys. Text like this must survive, since it
    // may hold work that the user can still recover by hand.
    const std::string damaged = R"([{"id":"broken", "name": "my only copy"}])";
    writeText(file(), damaged);
    auto store = makeStore();
    scheduler.runUntilIdle();
    std::vector<fs::path> backups;
    for (const auto& e : fs::directory_iterator(root / "Vantory"))
        if (e.path().filename().string().starts_with("workspaces.json.bad-"))
            backups.push_back(e.path());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(readText(backups[0]), damaged);
    EXPECT_EQ(store->saveState().setAsideCopy, backups[0].string());
    // The built-ins took the file's place after the damaged bytes were set aside.
    EXPECT_EQ(decodeWorkspaces(readText(file()))->size(), 5u);

    store->addGroup(halves("again")); // the backup is made once, and still named
    scheduler.runUntilIdle();
    int count = 0;
    // Each comparison adds 0 or 1, so the sum is the number of backups.
    for (const auto& e : fs::directory_iterator(root / "Vantory"))
        count += e.path().filename().string().starts_with("workspaces.json.bad-");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(store->saveState().setAsideCopy, backups[0].string());
    EXPECT_EQ(decodeWorkspaces(readText(file()))->size(), 6u);
}

// Returns bare file names, so callers must join them to the folder again. Their order is whatever
// the directory gives; the callers here expect at most one.
std::vector<std::string> backupsIn(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().starts_with("workspaces.json.bad-"))
            out.push_back(e.path().filename().string());
    return out;
}

// Counts line breaks, so it equals the number of messages only when each one ends its line.
std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(StoreTest, AFileThatCannotBeReadIsLeftAloneForTheSession) {
    // It may be whole: neither set aside nor saved over, and the user hears why once.
    const std::string kept = R"([{"not":"read"}])";
    for (auto error :
         {std::errc::permission_denied, std::errc::too_many_files_open, std::errc::io_error}) {
        writeText(file(), kept);
        pruned.clear();
        // Capturing starts before the store is built, so a report made at launch is counted
        // together with those from the edits.
        testing::internal::CaptureStderr();
        // The reader reports the error while the real file stays readable, so the test can check
        // its bytes afterwards. The error is captured by value because the store keeps the reader
        // beyond this statement.
        auto store = makeStore([error](const fs::path&) {
            return WorkspaceFile::ReadResult{
                WorkspaceFile::ReadStatus::unreadable, {}, std::make_error_code(error)};
        });
        EXPECT_EQ(store->groups().size(), DefaultWorkspaces::groups().size());
        EXPECT_EQ(store->saveState().kind, WorkspaceSaveState::Kind::unreadable);
        store->addGroup(halves("one"));
        scheduler.runUntilIdle();
        store->addGroup(halves("two"));
        scheduler.runUntilIdle();
        const std::string said = testing::internal::GetCapturedStderr();
        const auto message = std::make_error_code(error).message();
        EXPECT_EQ(readText(file()), kept) << message;
        EXPECT_TRUE(backupsIn(root / "Vantory").empty()) << message;
        EXPECT_TRUE(pruned.empty()) << message;
        // One line for the failed read and both edits together, naming the file and the system's
        // reason.
        EXPECT_EQ(lineCount(said), 1u) << said;
        EXPECT_NE(said.find(file().string()), std::string::npos) << said;
        EXPECT_NE(said.find(message), std::string::npos) << said;
        EXPECT_EQ(store->groups().size(), DefaultWorkspaces::groups().size() + 2); // in memory
    }
}

TEST_F(StoreTest, AFailedSaveIsReportedOnce) {
    auto store = makeStore();
    scheduler.runUntilIdle();
    fs::remove(file());
    // Puts a non-empty directory at the file's own path, so the folder around it stays usable and
    // the saving fails at its last step.
    fs::create_directories(file() / "in the way"); // the rename onto it fails, even for root
    testing::internal::CaptureStderr();
    store->addGroup(halves("one"));
    scheduler.runUntilIdle();
    store->addGroup(halves("two"));
    scheduler.runUntilIdle();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lineCount(said), 1u) << said;
    EXPECT_NE(said.find("could not be written"), std::string::npos) << said;
    // With the obstacle gone, the next save writes the whole list, including "one" and "two",
    // which until now were held in memory alone.
    fs::remove_all(file());
    store->addGroup(halves("three")); // the next save that can, saves
    scheduler.runUntilIdle();
    EXPECT_EQ(decodeWorkspaces(readText(file()))->size(), store->groups().size());
}

// Saving by renaming onto the link would replace it with a plain file and leave the real one
// stale. The store has to write at the link's target instead.
TEST_F(StoreTest, ALinkedFileKeepsItsLinkWhetherWholeOrDamaged) {
    const fs::path dotfiles = root / "dotfiles";
    for (bool damaged : {false, true}) {
        fs::remove_all(root / "Vantory");
        fs::remove_all(dotfiles);
        // The whole file holds the five built-ins and the damaged one is replaced by them, so both
        // rounds end with six groups after one add.
        const std::string before =
            damaged ? std::string("{broken") : *encodeWorkspaces(DefaultWorkspaces::groups());
        writeText(dotfiles / "workspaces.json", before);
        fs::create_directories(root / "Vantory");
        // A relative target is resolved from the folder holding the link, so this leads from
        // Vantory up to the root and into dotfiles.
        fs::create_symlink("../dotfiles/workspaces.json", file());
        auto store = makeStore();
        store->addGroup(halves("new"));
        scheduler.runUntilIdle();
        EXPECT_TRUE(fs::is_symlink(file())) << damaged;
        EXPECT_EQ(decodeWorkspaces(readText(dotfiles / "workspaces.json"))->size(), 6u) << damaged;
        // The backup is expected beside the real file, not beside the link.
        const auto backups = backupsIn(dotfiles);
        ASSERT_EQ(backups.size(), damaged ? 1u : 0u);
        if (damaged) {
            EXPECT_EQ(readText(dotfiles / backups[0]), before);
        }
    }
}

TEST_F(StoreTest, ReadsOfThePropertiesAreTracked) {
    auto store = makeStore();
    // Has to exist before currentSlices is called, since it notes the reads made while it is in
    // place.
    ObservationTracking tracking;
    (void)store->currentSlices();
    EXPECT_TRUE(tracking.didRead(store.get(), static_cast<int>(P::groups)));
    // The ring shown at launch is the workspaces ring, yet building its slices reads the agent
    // sessions too. Whoever observes the slices is thus told of session changes but not of live
    // window changes.
    EXPECT_TRUE(tracking.didRead(store.get(), static_cast<int>(P::agentSessions)));
    EXPECT_FALSE(tracking.didRead(store.get(), static_cast<int>(P::liveWindows)));
}

TEST_F(StoreTest, CurrentSlicesFollowEachInputOfTheStore) {
    // Each input lights exactly its own slice; a slip between the flags handed to the ring
    // builder shows up as the wrong slice being active.
    struct Case {
        const char* what;
        std::function<std::string(VantoryStore&)> set; // returns the slice it should light
    };
    const Case cases[] = {
        {"nothing set", [](VantoryStore&) { return std::string(); }},
        {"sticky group",
         [](VantoryStore& s) {
             // Uses the second group, so a slice lit merely for being first would fail the check.
             const auto id = s.groups()[1].id;
             s.setActiveStickyGroupID(id);
             return "ws-" + id.toString();
         }},
        {"tactical, nothing set",
         [](VantoryStore& s) {
             // The baseline for the cases below: switching to the tactical ring lights nothing by
             // itself, so any lit slice there comes from the input set after it.
             s.setActiveRing(WheelRing::tactical);
             return std::string();
         }},
        {"Meeting Shield",
         [](VantoryStore& s) {
             s.setActiveRing(WheelRing::tactical);
             s.setMeetingShieldEnabled(true);
             return std::string("tac-meeting");
         }},
        {"Focus Dim",
         [](VantoryStore& s) {
             s.setActiveRing(WheelRing::tactical);
             s.setFocusSpotlightEnabled(true);
             return std::string("tac-focus");
         }},
        {"a pin",
         [](VantoryStore& s) {
             s.setActiveRing(WheelRing::tactical);
             s.updatePins([](auto& pins) {
                 GlassPinItem pin;
                 pin.id = Uuid::random();
                 pins.push_back(pin);
             });
             return std::string("tac-pin");
         }},
        {"dragged files",
         [](VantoryStore& s) {
             s.setActiveRing(WheelRing::tactical);
             s.setDraggedFileURLs({"/tmp/a.png"});
             return std::string("tac-drop");
         }},
        {"a session waiting for input",
         [](VantoryStore& s) {
             s.setActiveRing(WheelRing::tactical);
             AgentSessionInfo session;
             session.id = "s";
             session.status = CodingAgentStatus::needsInput;
             s.setAgentSessions({session});
             return std::string("tac-ai");
         }},
    };
    for (const auto& c : cases) {
        auto store = makeStore();
        const std::string lit = c.set(*store);
        std::vector<std::string> active;
        for (const auto& slice : store->currentSlices())
            if (slice.isActive) active.push_back(slice.id);
        // Compares the complete list, so a further lit slice fails as surely as a missing one. An
        // empty string stands for none lit.
        EXPECT_EQ(active, lit.empty() ? std::vector<std::string>{} : std::vector<std::string>{lit})
            << c.what;
    }
}

TEST_F(StoreTest, MeetingGroupClearedIsSearchedByNameAtTheNextLaunch) {
    auto plan = halves("Plan");
    auto meeting = halves("Weekly Meeting");
    writeText(file(), *encodeWorkspaces({plan, meeting}));
    // The stored id picks "Plan" even though the other group's name would match the search.
    desktop.setSettingValue("meetingGroupID", SettingValue(plan.id.toString()));
    auto first = makeStore();
    EXPECT_EQ(first->meetingGroupID(), plan.id);
    // Clearing holds for this session but leaves no trace that it was deliberate, so the next
    // launch searches by name again.
    first->setMeetingGroupID(std::nullopt);
    EXPECT_FALSE(desktop.value("meetingGroupID"));

    // No key stored at all: the name search runs and its result is written at launch.
    EXPECT_EQ(makeStore()->meetingGroupID(), meeting.id);
    EXPECT_EQ(desktop.value("meetingGroupID"), SettingValue(meeting.id.toString()));
}

// False is the value to write because all three settings default to true. A setter or getter tied
// to the wrong key would therefore show up in the comparison across all keys.
TEST_F(StoreTest, EachBooleanSettingIsWrittenUnderItsOwnKeyAndReadBack) {
    struct Case {
        const char* key;
        // Pointers to members let one loop drive all the settings. In the calls below, the star
        // before the store binds first, giving the object, and then the member is picked.
        void (VantoryStore::*set)(bool);
        const bool& (VantoryStore::*get)() const;
    };
    const Case cases[] = {
        {"hapticsEnabled", &VantoryStore::setHapticsEnabled, &VantoryStore::hapticsEnabled},
        {"showDesktopGhostPreview", &VantoryStore::setShowDesktopGhostPreview,
         &VantoryStore::showDesktopGhostPreview},
        {"hideOtherAppsOnApply", &VantoryStore::setHideOtherAppsOnApply,
         &VantoryStore::hideOtherAppsOnApply},
    };
    for (const auto& c : cases) {
        auto store = makeStore();
        // Done after the store is built and before the setter runs, so that any key present
        // afterwards was written by that one call.
        for (const auto& other : cases)
            desktop.remove(other.key);
        (*store.*c.set)(false);
        // The keys come from the same table, so comparing the pointers is enough to tell a row
        // from the others.
        for (const auto& other : cases)
            EXPECT_EQ(desktop.value(other.key),
                      other.key == c.key ? std::optional<SettingValue>(false) : std::nullopt)
                << c.key << " wrote " << other.key;
        // The next launch reads it back; the others stay at their default.
        auto next = makeStore();
        for (const auto& other : cases)
            EXPECT_EQ((*next.*other.get)(), other.key != c.key) << c.key << " read " << other.key;
        // Keeps this false value from being read by the store that the next round builds.
        desktop.remove(c.key);
    }
}
