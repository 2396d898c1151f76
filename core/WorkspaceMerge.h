#pragma once

// Two programs that share one data folder both save the whole group list. Before a save replaces
// a file that another program changed, the two edits are merged, so neither loses the other's
// workspaces: `base` is what this program last read or wrote, `ours` what it holds now, `theirs`
// what the file holds now.
//
// Groups are matched by id (the n-th group of an id with the n-th of that id). The file's order
// is kept; groups only we added follow the group that precedes them in `ours`, after any that
// only they added there. Where both sides
// changed one group, ours wins; a group one side deleted stays deleted unless the other side
// changed it, so no edit is dropped.

#include "core/WorkspaceModel.h"

#include <vector>

namespace vantory {

std::vector<WorkspaceGroup> mergeGroupLists(const std::vector<WorkspaceGroup>& base,
                                            const std::vector<WorkspaceGroup>& ours,
                                            const std::vector<WorkspaceGroup>& theirs);

} // namespace vantory
