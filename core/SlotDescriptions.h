#pragma once

// Whether a slot or group carries a terminal or browser session, the short texts that describe a
// slot, and the automatic one-line summary of a group.

#include "core/ChromiumBrowserKind.h"
#include "core/TerminalKind.h"
#include "core/WorkspaceModel.h"

#include <optional>
#include <string>

namespace vantory {

std::optional<TerminalAppKind> terminalKind(const LayoutSlot& slot);
std::optional<ChromiumBrowserKind> browserKind(const LayoutSlot& slot);

// A terminal slot with a folder or a command.
bool hasTerminalSetup(const LayoutSlot& slot);
// A browser slot with a profile folder or an address (a profile name alone does not count).
bool hasBrowserSetup(const LayoutSlot& slot);

std::optional<std::string> browserProfileLabel(const LayoutSlot& slot);
std::optional<std::string> terminalDetailText(const LayoutSlot& slot);
std::optional<std::string> browserDetailText(const LayoutSlot& slot);
std::string detailText(const LayoutSlot& slot);
// The share of the usable area, rounded, at least "1%".
std::string areaPercentText(const LayoutSlot& slot);

bool hasTerminalSetup(const WorkspaceGroup& group);
bool hasBrowserSetup(const WorkspaceGroup& group);
bool hasLaunchSetup(const WorkspaceGroup& group);
std::string slotSummary(const WorkspaceGroup& group);

} // namespace vantory
