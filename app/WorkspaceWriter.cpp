#include "app/WorkspaceWriter.h"

#include "core/WorkspaceJson.h"
#include "core/WorkspaceMerge.h"

#include <mutex>
#include <utility>

namespace vantory {

struct WorkspaceWriter::State {
    WorkspaceFile& file;
    Done done; // main thread only

    // Held for each write, and while a write takes the pending save: the one who writes first
    // took the older save, so writes keep the order of the saves.
    std::mutex writeMutex;
    std::mutex mutex; // guards the three below
    std::optional<WorkspaceSave> pending;
    bool queued = false; // a job is queued that has not taken the pending save yet
    bool finished = false;

    // Under writeMutex.
    std::vector<WorkspaceGroup> known;
    std::optional<FileStamp> stamp;

    State(WorkspaceFile& f, Done d, std::vector<WorkspaceGroup> k, std::optional<FileStamp> s)
        : file(f), done(std::move(d)), known(std::move(k)), stamp(s) {}

    std::optional<WorkspaceSave> takePending() {
        std::lock_guard lock(mutex);
        queued = false;
        std::optional<WorkspaceSave> save;
        save.swap(pending);
        return save;
    }
    WorkspaceWriteOutcome write(WorkspaceSave save);
};

WorkspaceWriteOutcome WorkspaceWriter::State::write(WorkspaceSave save) {
    using Result = WorkspaceWriteOutcome::Result;
    WorkspaceWriteOutcome out;
    out.generation = save.generation;
    out.prune = save.prune;
    std::vector<WorkspaceGroup> written;
    written.reserve(save.groups.size());
    for (const auto& g : save.groups)
        written.push_back(*g);
    save.groups.clear();
    auto body = encodeWorkspaces(written);
    if (!body) {
        out.result = Result::notEncodable;
        return out;
    }

    const auto lock = file.lock();
    // A file this program did not write last (another instance, or one never read) is read and
    // merged first; a missing one is simply written.
    if (const auto current = file.currentStamp(); current && current != stamp) {
        auto read = file.read();
        if (read.status == WorkspaceFile::ReadStatus::unreadable) {
            out.result = Result::unreadable;
            out.error = read.error;
            return out;
        }
        if (read.status == WorkspaceFile::ReadStatus::ok) {
            auto theirs = decodeWorkspaces(read.bytes);
            if (!theirs) {
                file.markDamaged();
            } else if (!theirs->empty()) {
                auto merged = mergeGroupLists(known, written, *theirs);
                if (merged != written) {
                    body = encodeWorkspaces(merged);
                    if (!body) {
                        out.result = Result::notEncodable;
                        return out;
                    }
                    out.submitted = std::move(written);
                    written = std::move(merged);
                    out.merged = written;
                }
            }
        }
    }
    if (auto error = file.write(*body, save.now)) {
        out.result = Result::failed;
        out.error = error;
        return out;
    }
    out.setAside = file.setAsideCopy();
    known = std::move(written);
    stamp = file.currentStamp();
    return out;
}

WorkspaceWriter::WorkspaceWriter(Scheduler& scheduler, WorkspaceFile& file,
                                 std::vector<WorkspaceGroup> known, std::optional<FileStamp> stamp,
                                 Done done)
    : scheduler_(scheduler),
      state_(std::make_shared<State>(file, std::move(done), std::move(known), stamp)) {}

WorkspaceWriter::~WorkspaceWriter() {
    finish();
    // An outcome still queued for the main thread finds nobody to tell.
    state_->done = nullptr;
}

void WorkspaceWriter::submit(WorkspaceSave save) {
    auto& s = *state_;
    std::unique_lock lock(s.mutex);
    if (s.finished) {
        lock.unlock();
        std::lock_guard writing(s.writeMutex);
        auto outcome = s.write(std::move(save));
        if (s.done) s.done(outcome);
        return;
    }
    s.pending = std::move(save); // replaces one that no write has taken: it is skipped
    if (std::exchange(s.queued, true)) return;
    lock.unlock();
    scheduler_.background([state = state_]() -> std::function<void()> {
        std::optional<WorkspaceWriteOutcome> outcome;
        {
            std::lock_guard writing(state->writeMutex);
            if (auto save = state->takePending()) outcome = state->write(std::move(*save));
        }
        if (!outcome) return {};
        return [state, outcome = std::move(*outcome)] {
            if (state->done) state->done(outcome);
        };
    });
}

void WorkspaceWriter::finish() {
    auto& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        s.finished = true;
    }
    std::optional<WorkspaceWriteOutcome> outcome;
    {
        std::lock_guard writing(s.writeMutex); // after the write in flight
        if (auto save = s.takePending()) outcome = s.write(std::move(*save));
    }
    if (outcome && s.done) s.done(*outcome);
}

} // namespace vantory
