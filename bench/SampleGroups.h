#pragma once

// Saved workspaces in bulk for the benchmarks: `count` groups of three slots each, with the
// texts a real file carries (about 1 KB a group once encoded).

#include "core/DefaultWorkspaces.h"
#include "core/WorkspaceModel.h"

#include <string>
#include <vector>

namespace vantory::bench {

inline std::vector<WorkspaceGroup> sampleGroups(int count) {
    std::vector<WorkspaceGroup> groups;
    groups.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        WorkspaceGroup g{Uuid::random(),
                         "Group " + std::to_string(i),
                         "Code · Terminal",
                         "square",
                         "#38BDF8",
                         {},
                         true,
                         8,
                         8};
        for (int k = 0; k < 3; ++k) {
            LayoutSlot slot;
            slot.id = Uuid::random();
            slot.bundleID = "org.example.App" + std::to_string(k);
            slot.appName = "App " + std::to_string(k);
            slot.rect = {k / 3.0, 0, 1 / 3.0, 1};
            slot.minWidth = 360;
            slot.minHeight = 260;
            slot.workingDirectory = "/home/user/projects/project-" + std::to_string(i);
            g.slots.push_back(slot);
        }
        groups.push_back(std::move(g));
    }
    return groups;
}

// The built-in workspaces over and over, numbered, up to `count`: groups as the Studio shows them.
inline std::vector<WorkspaceGroup> builtInGroups(int count) {
    std::vector<WorkspaceGroup> groups;
    while (int(groups.size()) < count)
        for (auto& g : DefaultWorkspaces::groups())
            if (int(groups.size()) < count) {
                g.name += " " + std::to_string(groups.size());
                groups.push_back(std::move(g));
            }
    return groups;
}

} // namespace vantory::bench
