#include "app/WorkspaceWriter.h"

#include "core/WorkspaceJson.h"
#include "core/WorkspaceMerge.h"

#include <utility>

namespace vantory {

struct WorkspaceWriter::State {
    WorkspaceFile& file;
    Done done; // main thread only
    // Only written by the writes, one at a time.
    std::vector<WorkspaceGroup> known;
    std::optional<FileStamp> stamp;

    State(WorkspaceFile& f, Done d, std::vector<WorkspaceGroup> k, std::optional<FileStamp> s)
        : file(f), done(std::move(d)), known(std::move(k)), stamp(s) {}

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
}

} // namespace vantory
