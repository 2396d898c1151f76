/*
 * Generates a large agent home in a temporary folder, scans it and compares the sessions with
 * those the generator predicts, in the same order. Generator and scanner get the same fixed time,
 * so the ages do not depend on the real clock.
 */
#include "core/AgentLogScanner.h"
#include "linux/LinuxFileTree.h"

#include "tests/support/HeavyAgentHome.h"

#include <gtest/gtest.h>

using namespace vantory;
using namespace vantory::agenthome;

namespace {

const Date kNow = Date(std::chrono::seconds(1'893'456'000)) + std::chrono::nanoseconds(987'654'321);

void expectScanMatchesTheGenerator(const HeavyAgentHomeSpec& spec) {
    LinuxFileTree files;
    TempFolder temp;
    auto home = buildHeavyAgentHome(temp.path(), kNow, spec);
    // Without this, a generator that predicts nothing would match a scan that finds nothing.
    ASSERT_FALSE(home.expected.empty());
    auto sessions = AgentLogScanner::scan(files, temp.path(), kNow);
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(sessions.size(), home.expected.size());
    for (std::size_t i = 0; i < sessions.size(); ++i)
        EXPECT_EQ(sessions[i], home.expected[i]) << i;
    // Nothing is cached: a second scan sees the same home the same way.
    EXPECT_EQ(AgentLogScanner::scan(files, temp.path(), kNow), sessions);
}

} // namespace

TEST(AgentLogScannerHeavyHome, ScanFindsExactlyTheGeneratedRecentSessions) {
    expectScanMatchesTheGenerator(HeavyAgentHomeSpec::heavy());
}

TEST(AgentLogScannerHeavyHome, SmallerHomeWithOtherSeeds) {
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        auto spec = HeavyAgentHomeSpec::tenthSize();
        spec.seed = seed;
        SCOPED_TRACE(seed);
        expectScanMatchesTheGenerator(spec);
    }
}
