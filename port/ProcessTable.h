#pragma once

// The processes of the session, as the system lists them: what the coding-agent jump looks
// through to find the window a session runs in.

#include "core/AgentHostSearch.h"

#include <vector>

namespace vantory {

class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // Every process that can be seen, in no particular order. Reads the system's tables: call it
    // off the main thread. Any thread may call it.
    virtual std::vector<ProcessEntry> processes() = 0;
};

} // namespace vantory
