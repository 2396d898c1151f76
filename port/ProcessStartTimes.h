#pragma once

// When a process started, so that a remembered pid can be told from a later process that was
// given the same number.

#include "port/Pid.h"

#include <cstdint>
#include <optional>

namespace vantory {

class ProcessStartTimes {
public:
    virtual ~ProcessStartTimes() = default;
    // In the desktop's own units, equal for one process and different for the next one under
    // the same pid; none when no such process runs or it cannot be read.
    virtual std::optional<std::uint64_t> startTime(Pid pid) = 0;
};

} // namespace vantory
