/*
 * Pins the names, raw values, colours, host lists and ordering that describe coding agents and
 * their sessions. The expected values are spelled out as literals, so a changed string or a
 * reordered case shows up as a failure. Raw values are checked in both directions, from case to
 * value and back, and near misses must give nothing. The last test checks that equality and
 * hashing of a session agree, which a hash set relies on.
 */
#include "core/AgentVocabulary.h"

#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

using namespace vantory;

TEST(CodingAgentKind, TablesHoldEveryCaseInDeclarationOrder) {
    struct Case {
        CodingAgentKind kind;
        std::string_view raw, name, hex;
        std::vector<std::string_view> hosts;
    };
    // Row order matters: row i is compared with allCodingAgentKinds[i], so a new kind needs its
    // row at the same position as in that table.
    const Case cases[] = {
        {CodingAgentKind::claudeCode,
         "claudeCode",
         "Claude Code",
         "#FB923C",
         {"com.anthropic.claudefordesktop", "com.mitchellh.ghostty", "com.googlecode.iterm2",
          "com.apple.Terminal"}},
        {CodingAgentKind::codex,
         "codex",
         "Codex",
         "#34D399",
         {"com.openai.codex", "com.mitchellh.ghostty", "com.apple.Terminal"}},
        {CodingAgentKind::cursor, "cursor", "Cursor", "#38BDF8", {"com.todesktop.230313mzl4w4u92"}},
        {CodingAgentKind::antigravity,
         "antigravity",
         "Antigravity",
         "#A78BFA",
         {"com.google.antigravity"}},
    };
    // Stops the test on a mismatch, because the loop below indexes allCodingAgentKinds by the
    // number of rows and could otherwise run past its end.
    ASSERT_EQ(allCodingAgentKinds.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(allCodingAgentKinds[i], c.kind);
        EXPECT_EQ(rawValue(c.kind), c.raw);
        EXPECT_EQ(codingAgentKindFromRaw(c.raw), c.kind);
        EXPECT_EQ(displayName(c.kind), c.name);
        EXPECT_EQ(accentHex(c.kind), c.hex);
        auto hosts = appBundleIdentifiers(c.kind);
        // Copied into a vector so that the comparison covers length and order as well as the
        // identifiers.
        EXPECT_EQ(std::vector<std::string_view>(hosts.begin(), hosts.end()), c.hosts);
    }
}

TEST(CodingAgentKind, FromRawIsExactAndCaseSensitive) {
    // Each string is close to "claudeCode" or "codex" but differs by case, a missing part or a
    // space. The display name "Claude Code" is not accepted as a raw value either.
    for (std::string_view raw : {"", "ClaudeCode", "claudecode", "claude", " codex", "Claude Code"})
        EXPECT_FALSE(codingAgentKindFromRaw(raw)) << raw;
}

TEST(CodingAgentStatus, RawValuesLabelsAndOrder) {
    struct Case {
        CodingAgentStatus status;
        int raw;
        std::string_view label;
    };
    const Case cases[] = {{CodingAgentStatus::needsInput, 0, "WAITING"},
                          {CodingAgentStatus::working, 1, "RUNNING"},
                          {CodingAgentStatus::finished, 2, "DONE"},
                          {CodingAgentStatus::idle, 3, "IDLE"}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(rawValue(c.status), c.raw);
        EXPECT_EQ(codingAgentStatusFromRaw(c.raw), c.status);
        EXPECT_EQ(label(c.status), c.label);
        // Compares each status with each other one and with itself, taking the row position as its
        // rank. For i = 0 and j = 1, needsInput must be less than working; for i = j, < must be
        // false and <= true.
        for (std::size_t j = 0; j < std::size(cases); ++j) {
            EXPECT_EQ(c.status < cases[j].status, i < j);
            EXPECT_EQ(c.status <= cases[j].status, i <= j);
            EXPECT_EQ(c.status > cases[j].status, i > j);
        }
    }
    // Valid raw values run from 0 to 3, so -1 and 4 test both edges.
    for (int raw : {-1, 4, 100})
        EXPECT_FALSE(codingAgentStatusFromRaw(raw)) << raw;
}

TEST(AgentSessionInfo, EqualityAndHashCoverEveryField) {
    const AgentSessionInfo base{"claude-1",
                                CodingAgentKind::claudeCode,
                                "app",
                                "Active turn",
                                CodingAgentStatus::working,
                                std::chrono::system_clock::time_point(std::chrono::seconds(100)),
                                "/home/ann/app"};
    // One copy for each of the seven fields, each changed in a single field below. A new field
    // needs a further variant and a larger count here.
    std::vector<AgentSessionInfo> variants(7, base);
    variants[0].id = "claude-2";
    variants[1].kind = CodingAgentKind::codex;
    variants[2].projectName = "api";
    variants[3].detail = "Recent session";
    variants[4].status = CodingAgentStatus::finished;
    // A difference of one nanosecond must count, so a comparison rounded to seconds or
    // milliseconds would fail.
    variants[5].updatedAt += std::chrono::nanoseconds(1);
    variants[6].folder = "/home/ann/api";

    AgentSessionInfo copy = base;
    EXPECT_EQ(copy, base);
    // Equal sessions must have equal hashes, or the lookup of copy at the end could search the
    // wrong bucket.
    EXPECT_EQ(std::hash<AgentSessionInfo>{}(copy), std::hash<AgentSessionInfo>{}(base));
    std::unordered_set<AgentSessionInfo> set{base};
    for (const auto& v : variants) {
        EXPECT_NE(v, base);
        set.insert(v);
    }
    // The base and seven distinct variants make eight entries; two sessions treated as equal would
    // leave fewer.
    EXPECT_EQ(set.size(), variants.size() + 1);
    EXPECT_EQ(set.count(copy), 1u);
}
