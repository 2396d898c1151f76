#pragma once

// A process table in memory: the processes a test lists, read from any thread.

#include "port/ProcessTable.h"

#include <mutex>

namespace vantory {

class SimulatedProcessTable final : public ProcessTable {
public:
    void setProcesses(std::vector<ProcessEntry> processes) {
        std::lock_guard lock(mutex_);
        processes_ = std::move(processes);
    }

    std::vector<ProcessEntry> processes() override {
        std::lock_guard lock(mutex_);
        return processes_;
    }

private:
    std::mutex mutex_;
    std::vector<ProcessEntry> processes_;
};

} // namespace vantory
