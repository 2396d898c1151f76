// The store's saves wired to the terminal launcher's pruning, as the application wires them: the
// generated files of every slot of every group survive a save, those of removed slots go.

#include "app/TerminalLauncher.h"
#include "app/VantoryStore.h"

#include "SessionTestSupport.h"
#include "core/TerminalScripts.h"
#include "sim/SimulatedDesktop.h"

#include <gtest/gtest.h>

using namespace vantory;
using namespace vantory::testing;
namespace fs = std::filesystem;

namespace {

LayoutSlot terminalSlot(NormalizedRect rect) {
    LayoutSlot s;
    s.id = Uuid::random();
    s.bundleID = "com.apple.Terminal";
    s.appName = "Terminal";
    s.rect = rect;
    return s;
}

WorkspaceGroup groupOf(std::string name, std::vector<LayoutSlot> slots) {
    WorkspaceGroup g;
    g.id = Uuid::random();
    g.name = std::move(name);
    g.symbolName = "terminal";
    g.accentHex = "#38BDF8";
    g.slots = std::move(slots);
    g.gap = 8;
    g.outerPadding = 8;
    return g;
}

} // namespace

TEST(StorePruning, ASaveKeepsTheFilesOfEverySlotOfEveryGroupAndDropsTheRest) {
    ManualScheduler scheduler;
    SimulatedDesktop desktop{scheduler};
    TempFolder temp;
    const fs::path home = temp.path() / "home";
    const fs::path data = temp.path() / "data";
    TerminalLauncher launcher{desktop, home, data};
    VantoryStore store{
        VantoryStoreEnvironment{scheduler, desktop, desktop, data, [&](SharedGroups groups) {
                                    launcher.staleLauncherCleanUp()(slotIDs(groups));
                                }}};

    auto first = groupOf("One", {terminalSlot({0, 0, 0.5, 1}), terminalSlot({0.5, 0, 0.5, 1})});
    auto second = groupOf("Two", {terminalSlot({0, 0, 1, 1})});
    store.setGroups({first, second});

    auto script = [&](const LayoutSlot& s) {
        return data / "Vantory" / "Launchers" /
               (TerminalLaunchPlanner::launcherBaseName(s.id) + ".command");
    };
    auto config = [&](const LayoutSlot& s) {
        return home / ".warp" / "launch_configurations" /
               (TerminalLaunchPlanner::launcherBaseName(s.id) + ".yaml");
    };
    const LayoutSlot all[] = {first.slots[0], first.slots[1], second.slots[0]};
    for (const auto& s : all) {
        writeFile(script(s), "x");
        writeFile(config(s), "x");
    }

    // The second slot of the first group leaves it.
    auto edited = first;
    edited.slots.pop_back();
    store.upsertGroup(edited);
    scheduler.runUntilIdle(); // the pruning follows the write

    for (const auto& s : {first.slots[0], second.slots[0]}) {
        EXPECT_TRUE(fs::exists(script(s)));
        EXPECT_TRUE(fs::exists(config(s)));
    }
    EXPECT_FALSE(fs::exists(script(first.slots[1])));
    EXPECT_FALSE(fs::exists(config(first.slots[1])));

    // Deleting a group takes its slots' files along.
    store.deleteGroup(second.id);
    scheduler.runUntilIdle();
    EXPECT_FALSE(fs::exists(script(second.slots[0])));
    EXPECT_TRUE(fs::exists(script(first.slots[0])));
}
