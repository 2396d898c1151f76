#pragma once

// The one writer of the workspaces file. Saves are handed over on the main thread and written
// on the scheduler's background queue, one at a time and in order; a save that a newer one
// replaces before its write starts is skipped, so the file always ends with the latest list.
// Each write takes the data folder's lock and, when another program has replaced the file since
// this one last read or wrote it, merges the two lists first (core/WorkspaceMerge.h). The
// outcome of each write comes back on the main queue.

#include "app/WorkspaceFile.h"
#include "core/WorkspaceModel.h"
#include "port/LatestWriter.h"
#include "port/Scheduler.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace vantory {

// The list as the store keeps it for saving: each group an immutable copy, shared by the saves
// that include it unchanged, so a save costs the main thread no copy of the groups.
using SharedGroups = std::vector<std::shared_ptr<const WorkspaceGroup>>;

struct WorkspaceSave {
    std::uint64_t generation = 0;
    SharedGroups groups;
    WallTime now;      // names a damaged file that the write sets aside
    bool prune = true; // whether the launcher files are pruned after it
};

struct WorkspaceWriteOutcome {
    enum class Result { written, notEncodable, unreadable, failed };
    Result result = Result::written;
    std::uint64_t generation = 0;
    bool prune = true;
    std::error_code error;
    // The list written when it is not the one handed over (another program's edits merged in),
    // and the one handed over.
    std::optional<std::vector<WorkspaceGroup>> merged;
    std::vector<WorkspaceGroup> submitted;
    // Where a damaged file was set aside.
    std::optional<std::filesystem::path> setAside;
};

class WorkspaceWriter {
public:
    using Done = std::function<void(const WorkspaceWriteOutcome&)>;

    // known: the list the file held when it was read (or the list the program started with when
    // it was not read); stamp: the file read then, none when it must be read before the first
    // write. done runs on the main queue after each write.
    WorkspaceWriter(Scheduler& scheduler, WorkspaceFile& file, std::vector<WorkspaceGroup> known,
                    std::optional<FileStamp> stamp, Done done);
    // Finishes the writes first.
    ~WorkspaceWriter();
    WorkspaceWriter(const WorkspaceWriter&) = delete;
    WorkspaceWriter& operator=(const WorkspaceWriter&) = delete;

    void submit(WorkspaceSave save);
    // For the program's end: waits for the write in flight, then writes what is pending on the
    // calling thread, and (at the first call) the last save whose write failed when none has
    // worked since, and reports each through done there. Saves submitted afterwards are written at
    // once, on the calling thread.
    void finish();

    struct State;

private:
    std::shared_ptr<State> state_;
    LatestWriter<WorkspaceSave> writer_;
    bool finished_ = false;
};

} // namespace vantory
