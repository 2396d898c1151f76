#pragma once

// The generated terminal launcher files: their names, their exact text and which of them are stale.

#include "core/Uuid.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantory::TerminalLaunchPlanner {

inline constexpr std::string_view launcherPrefix = "vantory-";
inline constexpr std::string_view scriptExtension = "command";
inline constexpr std::string_view launchConfigurationExtension = "yaml";

// Eight lower-case hex digits: the start of the slot's id.
std::string shortID(const Uuid& id);
// "vantory-" + shortID: the name of every file made for that slot, before its extension.
std::string launcherBaseName(const Uuid& id);

// One POSIX shell word holding the text exactly.
std::string shellQuoted(std::string_view text);
// A double-quoted YAML scalar; every character YAML cannot hold raw is escaped.
std::string yamlQuoted(std::string_view text);
// The text without control characters (C0, DEL, C1), so that it can sit inside a title escape
// sequence without ending it or reaching the terminal raw.
std::string withoutControlCharacters(std::string_view text);

std::string scriptContents(std::string_view workingDirectory,
                           const std::vector<std::string>& commands, std::string_view windowTitle);
std::string warpLaunchConfigurationYAML(std::string_view name, std::string_view title,
                                        std::string_view workingDirectory,
                                        const std::vector<std::string>& commands);

std::vector<std::string> expectedLauncherFileNames(const std::set<Uuid>& activeSlotIDs,
                                                   std::string_view extension);
// The names of one folder, in their order, that are ours, carry the extension and belong to no
// active slot.
std::vector<std::string> staleLauncherFileNames(const std::vector<std::string>& names,
                                                const std::set<Uuid>& activeSlotIDs,
                                                std::string_view extension);

} // namespace vantory::TerminalLaunchPlanner
