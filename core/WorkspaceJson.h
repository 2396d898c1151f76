#pragma once

// The JSON form of the workspace model. The body of "workspaces.json" is one array of group
// objects. Decoding is all or nothing: one missing required key, null, wrong type or malformed
// id anywhere fails the whole body. Encoding fails only on a number that is not finite, which
// would otherwise be written as null and lose every workspace at the next launch.

#include "core/WorkspaceModel.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantory {

// Compact text, keys in declaration order, every "/" written as "\/".
std::optional<std::string> encodeWorkspaces(const std::vector<WorkspaceGroup>& groups);
// The same body written into `out` (cleared first, its capacity kept) from groups held anywhere:
// `group(i)` for each i below count. A writer that keeps its buffer allocates no text for a save
// once the buffer has grown. False, with `out` unspecified, where encodeWorkspaces fails.
bool encodeWorkspacesInto(std::string& out, std::size_t count,
                          const std::function<const WorkspaceGroup&(std::size_t)>& group);
std::optional<std::vector<WorkspaceGroup>> decodeWorkspaces(std::string_view body);

// The single objects, in the same form as inside the body.
std::optional<std::string> encodeWorkspaceGroup(const WorkspaceGroup& group);
std::optional<WorkspaceGroup> decodeWorkspaceGroup(std::string_view json);
std::optional<std::string> encodeLayoutSlot(const LayoutSlot& slot);
std::optional<LayoutSlot> decodeLayoutSlot(std::string_view json);
std::optional<std::string> encodeNormalizedRect(const NormalizedRect& rect);
std::optional<NormalizedRect> decodeNormalizedRect(std::string_view json);

} // namespace vantory
