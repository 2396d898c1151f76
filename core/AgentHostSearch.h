#pragma once

// Finds the window a coding-agent session runs in: the agent's process is picked from the process
// table by its command and its working folder, then its parent chain is walked up to the first
// process that owns a top-level window (the terminal emulator, whichever it is). Pure: the
// process table and the window list are handed in.

#include "core/AgentVocabulary.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantory {

struct ProcessEntry {
    std::int32_t pid = 0;
    std::int32_t parent = 0;
    // The kernel's short name of the program (a script's file name when run through its #! line).
    std::string name{};
    std::vector<std::string> arguments{};
    // Empty when it cannot be read.
    std::string workingFolder{};
    friend bool operator==(const ProcessEntry&, const ProcessEntry&) = default;
};

// A top-level window and the process that owns it.
struct OwnedWindow {
    std::uint32_t number = 0;
    std::int32_t owner = 0;
    friend bool operator==(const OwnedWindow&, const OwnedWindow&) = default;
};

// The command names an agent of this kind runs under in a terminal; empty for the kinds that run
// inside their own application.
std::span<const std::string_view> agentCommandNames(CodingAgentKind kind);

// Claude Code's name for a project folder: every character but an ASCII letter or digit becomes
// a hyphen ("/home/ann/my_app" → "-home-ann-my-app").
std::string claudeProjectKey(std::string_view folder);

// Whether a process working in `workingFolder` belongs to a session of `sessionFolder` (an
// absolute folder, or a Claude Code project key).
bool sessionFolderMatches(std::string_view sessionFolder, std::string_view workingFolder);

// The last "cwd" a transcript's tail names; empty when there is none.
std::string transcriptWorkingFolder(std::string_view tail);

// The window that hosts the session: the agent processes of the kind whose working folder
// matches, newest (highest pid) first, each walked up its parent chain to the first process that
// owns a window; that process's front-most window. `windows` is front to back.
std::optional<std::uint32_t> agentHostWindow(const std::vector<ProcessEntry>& processes,
                                             const std::vector<OwnedWindow>& windows,
                                             CodingAgentKind kind, std::string_view sessionFolder);

} // namespace vantory
