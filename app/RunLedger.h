#pragma once

// One run's list of what it made in a folder that runs of the program share (instances on other
// displays with the same data folder): a folder of its own in the shared list folder. The run
// holds a lock on it for as long as it lives (the system drops it when the process ends, however
// it ends), so a list whose lock can be taken belongs to a run that is over, however recently it
// ended, and what a run still at work listed is never touched by another.

#include "port/FileLock.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace vantory {

class RunLedger {
public:
    // none when the folder cannot take the run's list.
    static std::shared_ptr<RunLedger> open(const std::filesystem::path& folder);
    // Drops the run's list (when nothing is left in it) and its lock.
    ~RunLedger();
    RunLedger(const RunLedger&) = delete;
    RunLedger& operator=(const RunLedger&) = delete;

    // This run's own list, where it puts its entries.
    const std::filesystem::path& entries() const { return entries_; }

    // Visits the lists of the other runs: running tells a run still at work from one that is
    // over. The list of a run that is over stays locked while it is visited, and is removed after
    // when the visit emptied it.
    using Visit = std::function<void(const std::filesystem::path& list, bool running)>;
    void visitOthers(const Visit& visit) const { visitLists(folder_, entries_, visit); }
    // The same for a run without a list of its own (one that could not be made): own is the
    // list not to visit, if any.
    static void visitLists(const std::filesystem::path& folder, const std::filesystem::path& own,
                           const Visit& visit);

private:
    RunLedger(std::filesystem::path folder, std::filesystem::path entries, FileLock lock)
        : folder_(std::move(folder)), entries_(std::move(entries)), lock_(std::move(lock)) {}
    std::filesystem::path folder_;
    std::filesystem::path entries_;
    FileLock lock_;
};

} // namespace vantory
