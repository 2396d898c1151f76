#pragma once

// Process start times in memory: every pid reads as its own number until a test says otherwise
// (a later process under a reused pid, or a time that cannot be read).

#include "port/ProcessStartTimes.h"

#include <map>

namespace vantory {

class SimulatedProcessStartTimes final : public ProcessStartTimes {
public:
    void setStartTime(Pid pid, std::optional<std::uint64_t> time) { times_[pid] = time; }

    std::optional<std::uint64_t> startTime(Pid pid) override {
        auto it = times_.find(pid);
        if (it == times_.end()) return static_cast<std::uint64_t>(pid);
        return it->second;
    }

private:
    std::map<Pid, std::optional<std::uint64_t>> times_;
};

} // namespace vantory
