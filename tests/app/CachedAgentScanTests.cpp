/*
 * Checks that a cached scan finds the same sessions as a full one, while rescanning only the
 * sources that need it. scanAt compares the two on real files at a time given as an offset from
 * kNow. The folder watch is simulated, so a test must announce a change itself. sourceScans adds
 * up over the whole test, and a scan of everything counts three.
 */
#include "app/CachedAgentScan.h"
#include "core/AgentLogScanner.h"
#include "linux/LinuxFileTree.h"
#include "sim/SimulatedAgentFolderWatch.h"
#include "tests/support/HeavyAgentHome.h"

#include <gtest/gtest.h>

using namespace vantory;
using namespace vantory::agenthome;

namespace {

// A fixed time from which the file dates are set, so ages do not depend on when the test runs.
const Date kNow = Date(std::chrono::seconds(1'893'456'000));

class CachedAgentScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A Claude session 15 s old that ended its turn, a Codex rollout 170 s old, an
        // Antigravity folder 14390 s old: each is 5–10 s from one of the scanner's limits.
        auto claude = home.path() / ".claude/projects/-home-dev-pivora/s1.jsonl";
        writeFile(claude, R"({"stop_reason":"end_turn"})");
        // The limits are 20 s, 180 s and 14400 s, so this session has 5 s left and the other two
        // have 10 s each.
        setModificationDate(claude, secondsBefore(kNow, 15));
        auto codex = home.path() / ".codex/sessions/2029/12/28/rollout-a.jsonl";
        writeFile(codex, "{}");
        setModificationDate(codex, secondsBefore(kNow, 170));
        auto agy = home.path() / ".gemini/antigravity/brain/conversation";
        fs::create_directories(agy);
        setModificationDate(agy, secondsBefore(kNow, 14390));
    }
    std::vector<AgentSessionInfo> scanAt(double secondsLater) {
        auto now = kNow + std::chrono::duration_cast<Date::duration>(
                              std::chrono::duration<double>(secondsLater));
        auto cached = cache.scan(home.path(), now);
        EXPECT_EQ(cached, AgentLogScanner::scan(files, home.path(), now)) << "at +" << secondsLater;
        return cached;
    }

    TempFolder home;
    SimulatedAgentFolderWatch watch;
    LinuxFileTree files;
    CachedAgentScan cache{watch, files};
};

} // namespace

TEST_F(CachedAgentScanTest, ReusesSourcesUntilTheirFoldersChangeOrASessionCrossesALimit) {
    EXPECT_EQ(scanAt(0).size(), 3u);
    EXPECT_EQ(cache.sourceScans(), 3u);
    scanAt(1);
    scanAt(4.9);
    EXPECT_EQ(cache.sourceScans(), 3u) << "nothing changed and no limit was crossed";
    // The session is now 20.1 s old; at +4.9 it was 19.9 s.
    scanAt(5.1); // the Claude session is now past the active window
    EXPECT_EQ(cache.sourceScans(), 4u);
    // At 180.5 s and 14400.5 s, two sources cross a limit in the same step, so the count goes from
    // 4 to 6.
    scanAt(10.5); // the Codex rollout past the recent window, Antigravity past the maximum age
    EXPECT_EQ(cache.sourceScans(), 6u);
    EXPECT_EQ(scanAt(11).size(), 2u);

    // Writing the file does not reach the simulated watch, so the change is flagged by hand.
    watch.pending.codex = true;
    auto rollout = home.path() / ".codex/sessions/2029/12/28/rollout-b.jsonl";
    writeFile(rollout, "{}");
    setModificationDate(rollout, kNow);
    EXPECT_EQ(scanAt(12).size(), 3u);
    EXPECT_EQ(cache.sourceScans(), 7u) << "only the changed source";
}

TEST_F(CachedAgentScanTest, ScansEverythingWhenTheClockGoesBackOrTheHomeChanges) {
    scanAt(11);
    EXPECT_EQ(scanAt(11).size(), 2u);
    EXPECT_EQ(cache.sourceScans(), 3u);
    // At +11 the Antigravity session was 14401 s old and left out. Only a new scan can bring it
    // back, so going back in time rescans all three sources.
    EXPECT_EQ(scanAt(0).size(), 3u) << "sessions left out for their age come back";
    EXPECT_EQ(cache.sourceScans(), 6u);
    TempFolder other;
    EXPECT_TRUE(cache.scan(other.path(), kNow).empty());
    EXPECT_EQ(cache.sourceScans(), 9u);
}

TEST(CrossesAgeLimit, AtTheLimitsAsTheScannerCountsThem) {
    AgentSessionInfo s;
    s.updatedAt = kNow;
    auto at = [](double seconds) {
        return kNow +
               std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
    };
    // A limit belongs to the younger side: a session of exactly 20 s has not crossed it, but a
    // microsecond more has.
    EXPECT_FALSE(crossesAgeLimit({s}, at(0), at(20))) << "20 s is still active";
    EXPECT_TRUE(crossesAgeLimit({s}, at(20), at(20.000001)));
    EXPECT_FALSE(crossesAgeLimit({s}, at(20.5), at(180)));
    EXPECT_TRUE(crossesAgeLimit({s}, at(179), at(181)));
    EXPECT_TRUE(crossesAgeLimit({s}, at(14000), at(14401)));
    // Beyond the last limit there is nothing left to cross, however much time passes.
    EXPECT_FALSE(crossesAgeLimit({s}, at(14401), at(1e6)));
    EXPECT_FALSE(crossesAgeLimit({}, at(0), at(1e6)));
    // The distance from the earliest possible date does not fit the range of the clock. It counts
    // as crossed, which leads to a rescan rather than to a stale result.
    s.updatedAt = Date::min();
    EXPECT_TRUE(crossesAgeLimit({s}, at(0), at(1))) << "an age that cannot be worked out";
}
