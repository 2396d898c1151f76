/*
 * Runs a VantoryStore on a ManualScheduler and a SimulatedDesktop, so a test moves time itself and
 * can read back both the groups the store holds and the JSON it saves. The scheduler, the desktop
 * and the folder are declared before the store because it is built from them.
 */
#pragma once

// A store on the simulated desktop in a temporary data folder, with groups made to order, for
// the Studio's tests.

#include "app/VantoryStore.h"
#include "port/ManualScheduler.h"
#include "sim/SimulatedDesktop.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace vantory::testing {

class StudioStoreFixture {
public:
    StudioStoreFixture() {
        // mkdtemp overwrites the six X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/vantory-studio-XXXXXX";
        root = mkdtemp(pattern);
        store = std::make_unique<VantoryStore>(
            VantoryStoreEnvironment{scheduler, desktop, desktop, root, {}});
        store->setAccessibilityGranted(true);
        store->setEventTapActive(true);
    }
    ~StudioStoreFixture() {
        // The store goes first, so its folder still exists while it is being destroyed.
        store.reset();
        std::filesystem::remove_all(root);
    }

    static WorkspaceGroup group(std::string name, int slotCount = 2) {
        WorkspaceGroup g{Uuid::random(), std::move(name), "", "square", "#38BDF8", {}, true, 8, 8};
        const std::pair<const char*, const char*> apps[] = {
            {"org.example.Code", "Code"}, {"org.example.Mail", "Mail"}, {"org.example.Web", "Web"}};
        // The slots are equal columns of full height: with slotCount 2 they start at 0 and 0.5 and
        // are 0.5 wide. The applications repeat from the fourth slot on.
        for (int i = 0; i < slotCount; ++i)
            g.slots.push_back({Uuid::random(),
                               apps[i % 3].first,
                               apps[i % 3].second,
                               std::nullopt,
                               {double(i) / slotCount, 0, 1.0 / slotCount, 1},
                               360,
                               260,
                               std::nullopt,
                               std::nullopt,
                               std::nullopt,
                               std::nullopt,
                               std::nullopt});
        return g;
    }
    // Groups named after `names`, stored in that order.
    std::vector<WorkspaceGroup> setGroups(const std::vector<std::string>& names) {
        std::vector<WorkspaceGroup> groups;
        for (const auto& n : names)
            groups.push_back(group(n));
        store->setGroups(groups);
        return store->groups();
    }
    std::string workspacesFile() const {
        std::ifstream in(root / "Vantory" / "workspaces.json");
        // A file that cannot be opened reads as an empty string.
        return {std::istreambuf_iterator<char>(in), {}};
    }

    ManualScheduler scheduler;
    SimulatedDesktop desktop{scheduler};
    std::filesystem::path root;
    std::unique_ptr<VantoryStore> store;
};

} // namespace vantory::testing
