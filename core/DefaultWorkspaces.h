#pragma once

// The five built-in workspaces the store falls back to when no saved workspace can be read.

#include "core/WorkspaceModel.h"

#include <vector>

namespace vantory::DefaultWorkspaces {

// Builds the five groups; every call gives every group and slot a fresh random id.
std::vector<WorkspaceGroup> groups();

} // namespace vantory::DefaultWorkspaces
