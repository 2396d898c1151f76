#pragma once

#include <cstdint>

namespace vantory {

// A process identifier as the desktop reports it (32 bits).
using Pid = std::int32_t;

} // namespace vantory
