// The inotify watch under the cached scan, on a real folder tree: after every kind of change the
// cached scan must equal a full one, and changes that cannot matter must not cost a scan.

#include "app/CachedAgentScan.h"
#include "core/AgentLogScanner.h"
#include "linux/InotifyAgentFolderWatch.h"
#include "linux/LinuxFileTree.h"
#include "tests/support/HeavyAgentHome.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vantory;
using namespace vantory::agenthome;

namespace {

// One fixed moment for building the tree, dating the files and scanning, so the results don't
// depend on the real clock.
const Date kNow = Date(std::chrono::seconds(1'893'456'000));

// A generated home folder with a cached scan over an inotify watch. The full scan from
// AgentLogScanner serves as the reference that the cached one is compared with.
class WatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto spec = HeavyAgentHomeSpec::tenthSize();
        buildHeavyAgentHome(home.path(), kNow, spec);
        // This first scan fills the cache, so later growth of sourceScans comes from the changes a
        // test makes. If it already differs from the full scan, the test stops here.
        ASSERT_EQ(cache.scan(home.path(), kNow), AgentLogScanner::scan(files, home.path(), kNow));
    }
    // Scans after the change; true when the cached scan read some source again.
    bool rescannedAfter(const std::function<void()>& change) {
        const auto before = cache.sourceScans();
        change();
        auto cached = cache.scan(home.path(), kNow);
        // EXPECT and not ASSERT, because the fatal form can't be used in a function that returns a
        // value.
        EXPECT_EQ(cached, AgentLogScanner::scan(files, home.path(), kNow));
        return cache.sourceScans() != before;
    }
    fs::path claude() const { return home.path() / ".claude/projects"; }
    fs::path codex() const { return home.path() / ".codex/sessions"; }
    fs::path agy() const { return home.path() / ".gemini/antigravity/brain"; }

    TempFolder home;
    InotifyAgentFolderWatch watch;
    LinuxFileTree files;
    // Built from watch and files, so it must stay declared after them; it is then also destroyed
    // before them.
    CachedAgentScan cache{watch, files};
};

} // namespace

TEST_F(WatchTest, EveryChangeThatMattersIsSeen) {
    // The steps run in this order on one tree and build on each other: the third writes to the
    // file made by the first, the removal takes away the 2030 folder made just before it, and the
    // last adds a day beside the one that came back.
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"a new Claude transcript",
         [&] {
             auto f = claude() / "-home-dev-new" / "s.jsonl";
             writeFile(f, R"({"stop_reason":"end_turn"})");
             setModificationDate(f, kNow);
         }},
        {"an older Claude transcript touched",
         [&] {
             // Directory order is unspecified, so this touches whichever transcript comes first;
             // the return ends the lambda after one file.
             for (const auto& p : fs::directory_iterator(claude()))
                 for (const auto& f : fs::directory_iterator(p))
                     if (f.path().extension() == ".jsonl") {
                         setModificationDate(f.path(), kNow);
                         return;
                     }
         }},
        {"a transcript appended to",
         [&] {
             auto f = claude() / "-home-dev-new" / "s.jsonl";
             writeFile(f, "ask_user");
             setModificationDate(f, kNow);
         }},
        {"a Codex rollout in a new day folder",
         [&] {
             // inotify watches single folders, not whole trees, so a file in freshly made nested
             // folders is seen only if the new folders are picked up too.
             auto f = codex() / "2030/01/01/rollout-x.jsonl";
             writeFile(f, "{}");
             setModificationDate(f, kNow);
         }},
        {"a Codex day folder removed", [&] { fs::remove_all(codex() / "2030"); }},
        {"an Antigravity folder gains a file",
         [&] {
             auto entry = *fs::directory_iterator(agy());
             writeFile(entry.path() / "artifact.md", "x");
             // The time is set on the folder, not on the file just written into it.
             setModificationDate(entry.path(), kNow);
         }},
        {"the Codex folder goes", [&] { fs::remove_all(home.path() / ".codex"); }},
        {"and comes back",
         [&] {
             // The whole .codex folder was removed in the step before, so a watch on the old
             // folder can't report this.
             auto f = codex() / "2031/01/01/rollout-y.jsonl";
             writeFile(f, "{}");
             setModificationDate(f, kNow);
         }},
        {"a file in a new Codex folder after it came back",
         [&] {
             auto f = codex() / "2031/01/02/rollout-z.jsonl";
             writeFile(f, "{}");
             setModificationDate(f, kNow);
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(rescannedAfter(change));
        // A scan with no change in between must come from the cache, so one change doesn't keep
        // causing rescans.
        EXPECT_FALSE(rescannedAfter([] {})) << "and nothing more after it";
    }
}

TEST_F(WatchTest, ChangesThatCannotMatterCostNoScan) {
    const auto project = (*fs::directory_iterator(claude())).path();
    // All the writes form one change, so a failure here doesn't tell which of them caused the
    // scan.
    EXPECT_FALSE(rescannedAfter([&] {
        writeFile(home.path() / ".bash_history", "ls\n");
        writeFile(home.path() / ".claude/settings.json", "{}");
        // The extension fits but the name is hidden; the next file is visible but has the wrong
        // extension.
        writeFile(project / ".hidden.jsonl", "{}");
        writeFile(project / "notes.txt", "{}");
        writeFile(codex() / ".tmp" / "rollout.jsonl", "{}");
        fs::create_directories(codex() / ".cache");
        writeFile(home.path() / ".gemini/antigravity/settings.json", "{}");
    }));
    // Shows that the tree really is being watched, so the missing rescan is not just the result of
    // watching nothing.
    EXPECT_GT(watch.watchCount(), 100u);
}
