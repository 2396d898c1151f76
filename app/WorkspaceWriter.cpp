#include "app/WorkspaceWriter.h"

#include "core/WorkspaceJson.h"
#include "core/WorkspaceMerge.h"

#include <string>
#include <utility>

namespace vantory {

namespace {

SharedGroups shared(std::vector<WorkspaceGroup> groups) {
    SharedGroups out;
    out.reserve(groups.size());
    for (auto& g : groups)
        out.push_back(std::make_shared<const WorkspaceGroup>(std::move(g)));
    return out;
}

std::vector<WorkspaceGroup> copied(const SharedGroups& groups) {
    std::vector<WorkspaceGroup> out;
    out.reserve(groups.size());
    for (const auto& g : groups)
        out.push_back(*g);
    return out;
}

} // namespace

struct WorkspaceWriter::State {
    WorkspaceFile& file;
    Done done; // main thread only
    // Only used by the writes, one at a time. The groups are the store's own immutable copies,
    // and the text goes into one buffer kept from write to write: a save of thousands of groups
    // copies no group and builds no document on the background thread.
    SharedGroups known;
    std::optional<FileStamp> stamp;
    std::string body;
    // The last save whose write failed, until a write works.
    std::optional<WorkspaceSave> failed;

    State(WorkspaceFile& f, Done d, std::vector<WorkspaceGroup> k, std::optional<FileStamp> s)
        : file(f), done(std::move(d)), known(shared(std::move(k))), stamp(s) {}

    WorkspaceWriteOutcome write(WorkspaceSave save);
    WorkspaceWriteOutcome writeOnce(WorkspaceSave save);
};

namespace {

bool encode(std::string& body, const SharedGroups& groups) {
    return encodeWorkspacesInto(body, groups.size(),
                                [&](std::size_t i) -> const WorkspaceGroup& { return *groups[i]; });
}

} // namespace

WorkspaceWriteOutcome WorkspaceWriter::State::write(WorkspaceSave save) {
    using Result = WorkspaceWriteOutcome::Result;
    auto retry = save;
    auto out = writeOnce(std::move(save));
    if (out.result == Result::failed || out.result == Result::unreadable)
        failed = std::move(retry);
    else if (out.result == Result::written)
        failed.reset();
    return out;
}

WorkspaceWriteOutcome WorkspaceWriter::State::writeOnce(WorkspaceSave save) {
    using Result = WorkspaceWriteOutcome::Result;
    WorkspaceWriteOutcome out;
    out.generation = save.generation;
    out.prune = save.prune;
    SharedGroups written = std::move(save.groups);
    if (!encode(body, written)) {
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
                auto mine = copied(written);
                auto merged = mergeGroupLists(copied(known), mine, *theirs);
                if (merged != mine) {
                    out.submitted = std::move(mine);
                    out.merged = merged;
                    written = shared(std::move(merged));
                    if (!encode(body, written)) {
                        out.result = Result::notEncodable;
                        out.submitted.clear();
                        out.merged.reset();
                        return out;
                    }
                }
            }
        }
    }
    if (auto error = file.write(body, save.now)) {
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
    : state_(std::make_shared<State>(file, std::move(done), std::move(known), stamp)),
      writer_(scheduler, [state = state_](WorkspaceSave save) -> std::function<void()> {
          return [state, outcome = state->write(std::move(save))] {
              if (state->done) state->done(outcome);
          };
      }) {}

WorkspaceWriter::~WorkspaceWriter() {
    finish();
    // An outcome still queued for the main thread finds nobody to tell.
    state_->done = nullptr;
}

void WorkspaceWriter::submit(WorkspaceSave save) {
    writer_.submit(std::move(save));
}

void WorkspaceWriter::finish() {
    writer_.finish();
    if (std::exchange(finished_, true)) return;
    // Writes now happen on this thread, one at a time: a save whose write failed is tried once
    // more, and its outcome reported like any other.
    if (auto failed = std::exchange(state_->failed, std::nullopt))
        writer_.submit(std::move(*failed));
}

} // namespace vantory
