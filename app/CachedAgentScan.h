#pragma once

// The agent-session scan, reusing what the previous scan found for the coding agents whose
// folders did not change. What a scan finds depends on the files and on "now"; with the files
// unchanged, a session's status and presence change only when its age crosses one of the
// scanner's limits (active, recent, maximum age), so a source is scanned again when its folders
// changed, when one of its sessions crossed a limit, or when the clock went back. The result is
// always the one a full scan would give.

#include "core/AgentVocabulary.h"
#include "core/FileTree.h"
#include "port/AgentFolderWatch.h"
#include "port/Scheduler.h"

#include <array>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace vantory {

class CachedAgentScan {
public:
    CachedAgentScan(AgentFolderWatch& watch, FileTree& files) : watch_(watch), files_(files) {}

    // Thread-safe; overlapping calls run one after the other.
    std::vector<AgentSessionInfo> scan(const std::filesystem::path& home, WallTime now);

    // How many sources the calls so far scanned afresh (for tests and benchmarks).
    std::size_t sourceScans() const;

private:
    struct Source {
        std::vector<AgentSessionInfo> sessions;
        bool valid = false;
    };

    AgentFolderWatch& watch_;
    FileTree& files_;
    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> home_;
    WallTime lastNow_{};
    std::array<Source, 3> sources_; // Claude Code, Codex, Antigravity
    std::size_t sourceScans_ = 0;
};

// True when some session's age (now − updatedAt) crosses one of the scanner's limits between
// the two moments, or cannot be worked out.
bool crossesAgeLimit(const std::vector<AgentSessionInfo>& sessions, WallTime from, WallTime to);
// How long from now until the first of the sessions' ages crosses one of the scanner's limits
// (just past it, as crossesAgeLimit sees it); nullopt when none is left to cross.
std::optional<Seconds> untilNextAgeLimit(const std::vector<AgentSessionInfo>& sessions,
                                         WallTime now);

} // namespace vantory
