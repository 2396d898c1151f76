#pragma once

// Watches the coding agents' folders with inotify: the Claude Code projects and each project
// folder, the Codex sessions tree all the way down, the Antigravity brain and each entry in it,
// and the folders on the way to them from home (for a source folder that appears or goes).
// Changes that cannot matter to a scan (hidden names; in Claude and Codex folders, files that
// are not transcripts) are let through. When a watch cannot be set (the system's watch limit),
// every check answers "changed", so scans simply run in full.

#include "port/AgentFolderWatch.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantory {

class InotifyAgentFolderWatch final : public AgentFolderWatch {
public:
    InotifyAgentFolderWatch() = default;
    ~InotifyAgentFolderWatch() override;
    InotifyAgentFolderWatch(const InotifyAgentFolderWatch&) = delete;
    InotifyAgentFolderWatch& operator=(const InotifyAgentFolderWatch&) = delete;

    AgentFolderChanges changesSinceLastCheck(const std::filesystem::path& home) override;
    // When the inotify queue has something to read.
    TimerHandle whenChanged(Scheduler& scheduler, std::function<void()> onChange) override;

    // How many folders are watched now (for tests).
    std::size_t watchCount() const { return watches_.size(); }

    enum class Source : std::uint8_t { claude, codex, antigravity };
    enum class Role : std::uint8_t {
        way,        // a folder on the way from home to a source folder
        sourceRoot, // the source folder itself
        claudeProject,
        codexFolder,
        antigravityEntry,
    };
    // One use of a watched folder; a folder may serve several (home leads to every source).
    struct Watch {
        Source source;
        Role role;
        // For a way folder: the one child name that leads on.
        std::string next;
    };

private:
    void close();
    // Reads what is queued; marks the sources it touches.
    void drain(AgentFolderChanges& changes);
    // Drops the source's watches and watches its folders afresh; false when one could not be set.
    bool arm(Source source);
    bool add(const std::filesystem::path& folder, Watch use, bool follow = true);

    // Read by whenChanged on the main thread, between the checks of background threads.
    std::atomic<int> fd_{-1};
    std::optional<std::filesystem::path> home_;
    std::map<int, std::vector<Watch>> watches_;
    bool reliable_ = true;
};

} // namespace vantory
