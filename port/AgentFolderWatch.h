#pragma once

// Tells the agent-session scan which of the coding agents' folders may have changed since it
// last looked, so that a scan of folders that did not change can reuse what it found. Answers
// "changed" whenever it cannot be sure. Called from background threads, one call at a time.

#include "port/Scheduler.h"

#include <filesystem>
#include <functional>

namespace vantory {

struct AgentFolderChanges {
    bool claude = true;
    bool codex = true;
    bool antigravity = true;
    bool any() const { return claude || codex || antigravity; }
    friend bool operator==(const AgentFolderChanges&, const AgentFolderChanges&) = default;
};

class AgentFolderWatch {
public:
    virtual ~AgentFolderWatch() = default;
    // What may have changed under home since the previous call (everything on the first call
    // for a home), and watches from now on. A folder reported changed is watched afresh before
    // this returns, so a change made during the caller's following scan is reported next time.
    virtual AgentFolderChanges changesSinceLastCheck(const std::filesystem::path& home) = 0;
    // Runs onChange once on the main queue when something may have changed since the last
    // check; for the main thread, between checks. An inactive handle where this watch cannot
    // tell (before the first check, or past the system's watch limit): then only checking
    // finds out.
    virtual TimerHandle whenChanged(Scheduler& scheduler, std::function<void()> onChange) {
        (void)scheduler;
        (void)onChange;
        return {};
    }
};

} // namespace vantory
