// What the real program hands to the applications it launches: the environment it was started
// with, not what it set for its own toolkit.

#include "PivoraX11Fixture.h"

#include <fstream>

namespace vantory {
namespace {

using testing::waitUntil;

// The environment a process was started with, one "NAME=value" a line.
std::vector<std::string> environmentOf(Pid pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::vector<std::string> out;
    for (std::string entry; std::getline(in, entry, '\0');)
        out.push_back(entry);
    return out;
}

bool has(const std::vector<std::string>& environment, std::string_view prefix) {
    for (const auto& e : environment)
        if (e.starts_with(prefix)) return true;
    return false;
}

TEST_F(PivoraX11Test, ALaunchedApplicationGetsTheEnvironmentPivoraWasStartedWith) {
    // A workspace of one application that does not run yet: applying it launches it.
    LayoutSlot slot;
    slot.id = Uuid::random();
    slot.bundleID = "debian-uxterm";
    slot.appName = "UXTerm";
    slot.rect = {0, 0, 1, 1};
    WorkspaceGroup one{Uuid::random(), "One", "", "square", "#38BDF8", {slot}, false, 8, 8};
    std::ofstream(root_ / "data" / "Vantory" / "workspaces.json") << *encodeWorkspaces({one});

    // Started without a platform of its own choosing, and with a mark to find its children by.
    const std::string mark = "VANTORY_LAUNCH_MARK=" + root_.string();
    auto started =
        processes_.spawn("env", {"-u", "QT_QPA_PLATFORM", mark, "DISPLAY=" + name(),
                                 "HOME=" + (root_ / "home").string(),
                                 "XDG_CONFIG_HOME=" + (root_ / "config").string(),
                                 "XDG_DATA_HOME=" + (root_ / "data").string(), PIVORA_EXECUTABLE});
    ASSERT_TRUE(started);
    const Pid pivora = *started;
    programs_.push_back(pivora);
    ASSERT_TRUE(waitUntil([&] { return trayIconOf(pivora).has_value(); }, std::chrono::seconds(60)))
        << "the tray icon never docked";
    ASSERT_NO_FATAL_FAILURE(closeStudio(pivora));

    ASSERT_NO_FATAL_FAILURE(applyTopSlice(pivora));

    // The terminal it launched: a process carrying the mark.
    std::optional<std::vector<std::string>> launched;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& entry : fs::directory_iterator("/proc")) {
                const std::string pid = entry.path().filename().string();
                if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
                if (std::stoi(pid) == pivora) continue;
                std::string comm;
                std::getline(std::ifstream(entry.path() / "comm"), comm);
                if (comm != "xterm") continue;
                auto environment = environmentOf(std::stoi(pid));
                if (has(environment, mark)) {
                    launched = std::move(environment);
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(30)))
        << "no terminal was launched";
    EXPECT_FALSE(has(*launched, "QT_QPA_PLATFORM=")) << "Pivora's own toolkit setting leaked";
}

} // namespace
} // namespace vantory
