#include "core/AgentHostSearch.h"

#include <gtest/gtest.h>

using namespace vantory;

TEST(AgentHostSearch, FolderKeysAndTranscriptFolders) {
    EXPECT_EQ(claudeProjectKey("/home/ann/my_app.v2"), "-home-ann-my-app-v2");
    struct Case {
        std::string_view session, working;
        bool matches;
    };
    const Case cases[] = {
        {"/home/ann/app", "/home/ann/app", true},
        {"/home/ann/app", "/home/ann/app2", false},
        {"-home-ann-my-app", "/home/ann/my_app", true},
        {"-home-ann-my-app", "/home/ann/my/app", true}, // the key cannot tell them apart
        {"-home-ann-app", "/home/ann/api", false},
        {"/home/ann/app", "", false}, // another user's process: its folder cannot be read
        {"", "/anywhere", true},      // a session of unknown folder takes any agent process
    };
    for (const auto& c : cases)
        EXPECT_EQ(sessionFolderMatches(c.session, c.working), c.matches)
            << c.session << " / " << c.working;

    const std::pair<std::string_view, std::string_view> tails[] = {
        {R"({"cwd":"/a"} {"cwd":"/b"})", "/b"},
        {R"({"cwd":"/a\"b\\c\u00e9"})", "/a\"b\\c\u00e9"},
        {R"({"cwd":"/a"} {"cwd":"/cut-off)", "/a"}, // the tail may end inside the last line
        {R"({"cwd":""})", ""},
        {"no folder", ""},
    };
    for (const auto& [tail, folder] : tails)
        EXPECT_EQ(transcriptWorkingFolder(tail), folder) << tail;
}

TEST(AgentHostSearch, WalksFromTheAgentUpToTheProcessThatOwnsAWindow) {
    // Two xterms (100, 200), each with a shell; the second runs the agent, as a script through sh.
    // A third terminal runs an agent in another folder; an editor has a file named "claude" open.
    const std::vector<ProcessEntry> processes{
        {1, 0, "systemd", {"/sbin/init"}, "/"},
        {100, 1, "xterm", {"xterm"}, "/home/ann"},
        {101, 100, "bash", {"bash"}, "/home/ann/app"},
        {200, 1, "xterm", {"xterm"}, "/home/ann"},
        {201, 200, "bash", {"bash"}, "/home/ann"},
        {202, 201, "claude", {"/bin/sh", "/home/ann/bin/claude"}, "/home/ann/app"},
        {300, 1, "xterm", {"xterm"}, "/"},
        {301, 300, "node", {"node", "/usr/lib/node_modules/bin/claude"}, "/srv/other"},
        {400, 1, "vim", {"vim", "claude"}, "/home/ann/app"},
        {500, 1, "codex", {"codex"}, "/home/ann/app"},
    };
    const std::vector<OwnedWindow> windows{
        {0x300, 300}, {0x100, 100}, {0x200, 200}, {0x201, 200}, {0x400, 400}};
    struct Case {
        CodingAgentKind kind;
        std::string_view folder;
        std::optional<std::uint32_t> window;
    };
    const Case cases[] = {
        {CodingAgentKind::claudeCode, "/home/ann/app", 0x200}, // the front window of its owner
        {CodingAgentKind::claudeCode, "-home-ann-app", 0x200},
        {CodingAgentKind::claudeCode, "/srv/other", 0x300}, // node running the agent script
        {CodingAgentKind::claudeCode, "/home/ann/none", std::nullopt},
        {CodingAgentKind::codex, "/home/ann/app", std::nullopt}, // its chain owns no window
        {CodingAgentKind::cursor, "/home/ann/app", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(agentHostWindow(processes, windows, c.kind, c.folder), c.window) << c.folder;

    // A parent chain that loops (read while processes came and went) ends.
    const std::vector<ProcessEntry> loop{{7, 8, "claude", {}, "/x"}, {8, 7, "bash", {}, "/x"}};
    EXPECT_EQ(agentHostWindow(loop, windows, CodingAgentKind::claudeCode, "/x"), std::nullopt);
}
