#pragma once

// A folder watch that reports what the test says changed (everything, on the first check of a
// home), once.

#include "port/AgentFolderWatch.h"

#include <optional>

namespace vantory {

class SimulatedAgentFolderWatch final : public AgentFolderWatch {
public:
    // Reported by the next check, then nothing again.
    AgentFolderChanges pending{false, false, false};

    AgentFolderChanges changesSinceLastCheck(const std::filesystem::path& home) override {
        if (home_ != home) {
            home_ = home;
            pending = {false, false, false};
            return {};
        }
        return std::exchange(pending, AgentFolderChanges{false, false, false});
    }

private:
    std::optional<std::filesystem::path> home_;
};

} // namespace vantory
