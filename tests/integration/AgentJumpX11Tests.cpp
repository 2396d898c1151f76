// The coding-agent jump of the real program: the tactical ring's AI Agents slice raises and
// focuses the terminal window whose shell runs the waiting session's agent.

#include "PivoraX11Fixture.h"

#include "core/AgentHostSearch.h"

#include <sys/stat.h>

namespace vantory {
namespace {

using testing::findClient;
using testing::uniqueTitle;

TEST_F(PivoraX11Test, TheAgentJumpRaisesTheTerminalThatRunsTheSession) {
    // The session's project and a fake agent: a script named like the agent, started in it.
    const fs::path project = root_ / "home" / "code" / "my_app";
    fs::create_directories(project);
    const fs::path agent = root_ / "bin" / "claude";
    fs::create_directories(agent.parent_path());
    std::ofstream(agent) << "#!/bin/sh\nsleep 600\n";
    ::chmod(agent.c_str(), 0755);
    // A waiting session: a fresh transcript whose turn ended.
    const fs::path transcripts =
        root_ / "home" / ".claude" / "projects" / claudeProjectKey(project.string());
    fs::create_directories(transcripts);
    std::ofstream(transcripts / "s1.jsonl")
        << R"({"cwd":")" << project.string()
        << R"(","message":{"role":"assistant","stop_reason":"end_turn"}})"
        << "\n";

    xterms_.push_back(std::make_unique<ClientApp>(processes_, *x_, ClientApp::Kind::xterm,
                                                  "60x15+300+300", name()));
    const auto other = xterms_.back()->window();
    ASSERT_NE(other, 0u);
    // The agent's terminal, started after another one (so a choice of the first terminal
    // application would pick the other); the other one is made active.
    const std::string title = uniqueTitle("agent-xterm");
    auto agentTerminal =
        processes_.spawn("xterm",
                         {"-display", name(), "-T", title, "-geometry", "60x15+100+100", "-e", "sh",
                          "-c", "cd \"$0\" && exec \"$1\"", project.string(), agent.string()},
                         {.nullStdio = true});
    ASSERT_TRUE(agentTerminal);
    helpers_.push_back(*agentTerminal);
    std::optional<x11::WindowId> agentWindow;
    ASSERT_TRUE(waitUntil([&] {
        agentWindow = findClient(*x_, title);
        return agentWindow && x11::isViewable(*x_, *agentWindow);
    }));
    wmctrl({"-i", "-a", std::to_string(other)});
    ASSERT_TRUE(waitUntil([&] { return x11::activeWindow(*x_) == other; }));

    const Pid pivora = startPivoraStudioClosed();
    ASSERT_NE(pivora, 0) << "the program did not start";
    ASSERT_TRUE(waitUntil([&] { return x11::activeWindow(*x_) == other; }));

    // Control-Tab holds the tactical ring open; its fifth slice, AI Agents, fires by its digit.
    movePointer(960, 540);
    xdotool({"keydown", "ctrl", "key", "Tab"});
    ASSERT_TRUE(waitUntil([&] { return windowOfSize(pivora, 560, 610).has_value(); }))
        << "no wheel";
    xdotool({"key", "5", "keyup", "ctrl"});

    EXPECT_TRUE(waitUntil([&] { return x11::activeWindow(*x_) == agentWindow; }))
        << "the agent's terminal was not focused";
    EXPECT_TRUE(waitUntil([&] { return windowOfSize(pivora, 560, 96).has_value(); })) << "no toast";
}

} // namespace
} // namespace vantory
