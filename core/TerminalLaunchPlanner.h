#pragma once

// How a terminal slot's session is opened: the resolved folder, the commands, the short labels and
// the window title of a slot, and the plan that the terminal launcher carries out. Pure: no file
// access.

#include "core/TerminalKind.h"
#include "core/TerminalScripts.h"
#include "core/WorkspaceModel.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantory {

struct CommandScriptPlan {
    std::string scriptPath;
    std::string scriptContents;
    std::string windowTitle;
    friend bool operator==(const CommandScriptPlan&, const CommandScriptPlan&) = default;
};

struct WarpLaunchConfigPlan {
    std::string configName;
    std::string yamlPath;
    std::string yamlContents;
    std::string launchURI;
    std::string windowTitle;
    friend bool operator==(const WarpLaunchConfigPlan&, const WarpLaunchConfigPlan&) = default;
};

struct WarpNewWindowURIPlan {
    std::string uri;
    friend bool operator==(const WarpNewWindowURIPlan&, const WarpNewWindowURIPlan&) = default;
};

struct GhosttyNewWindowPlan {
    std::string workingDirectory;
    std::optional<std::string> scriptPath;
    std::optional<std::string> scriptContents;
    std::string windowTitle;
    friend bool operator==(const GhosttyNewWindowPlan&, const GhosttyNewWindowPlan&) = default;
};

using TerminalLaunchPlan = std::variant<CommandScriptPlan, WarpLaunchConfigPlan,
                                        WarpNewWindowURIPlan, GhosttyNewWindowPlan>;

// The title the plan's window is expected to show; none for a bare Warp new-window URI.
std::optional<std::string> windowTitle(const TerminalLaunchPlan& plan);

namespace TerminalLaunchPlanner {

std::string trimmingTrailingSlashes(std::string_view path);
std::string joinedPath(std::string_view base, std::string_view component);
// "~", "~/x", absolute and home-relative folders; an absent or blank folder is the home folder,
// an empty home path is "/". No "." or ".." is resolved and no link is followed. The folder is
// trimmed first, unless trim is false (a folder picked in a dialog may end in a blank).
std::string resolvedWorkingDirectory(const std::optional<std::string>& folder,
                                     std::string_view homeDirectory, bool trim = true);
// One command a line, trimmed, blank lines dropped.
std::vector<std::string> commandLines(const std::optional<std::string>& startupCommand);
std::optional<std::string> folderLabel(const std::optional<std::string>& folder);
std::optional<std::string> commandLabel(const std::optional<std::string>& startupCommand);
// Never empty; free of control characters, since it is what the terminal will display.
std::string windowTitle(const LayoutSlot& slot);
// Percent-encodes all but ASCII letters, digits and @ ! $ ' ( ) * , - . / : ; _ ~.
std::string percentEncodedPath(std::string_view path);

// exactWorkingDirectory, when given, is the session's folder as it stands (one that exists as
// stored), instead of the slot's folder resolved.
std::optional<TerminalLaunchPlan>
plan(const LayoutSlot& slot, std::string_view homeDirectory, std::string_view launchersDirectory,
     const std::optional<std::string>& exactWorkingDirectory = std::nullopt);

// A sticky workspace of four coding-agent terminals in the quarters of the screen.
WorkspaceGroup aiQuadGroup(std::string_view name, std::string_view bundleID,
                           std::string_view appName, std::string_view workingDirectory);

} // namespace TerminalLaunchPlanner

} // namespace vantory
