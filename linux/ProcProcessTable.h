#pragma once

// The process table read from /proc: each process's parent, short name, command line and working
// folder. The working folder of another user's process cannot be read and stays empty.

#include "port/ProcessTable.h"

#include <filesystem>

namespace vantory {

class ProcProcessTable final : public ProcessTable {
public:
    explicit ProcProcessTable(std::filesystem::path proc = "/proc") : proc_(std::move(proc)) {}
    std::vector<ProcessEntry> processes() override;

private:
    std::filesystem::path proc_;
};

} // namespace vantory
