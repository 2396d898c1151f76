#pragma once

// Process start times from /proc/<pid>/stat (clock ticks since boot).

#include "port/ProcessStartTimes.h"

#include <filesystem>

namespace vantory {

class ProcStartTimes final : public ProcessStartTimes {
public:
    explicit ProcStartTimes(std::filesystem::path proc = "/proc") : proc_(std::move(proc)) {}
    std::optional<std::uint64_t> startTime(Pid pid) override;

private:
    std::filesystem::path proc_;
};

} // namespace vantory
