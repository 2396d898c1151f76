#pragma once

// Which run owns a display's Meeting Shield record. Each display has its own record in the data
// folder, and a lock beside it that the owning run holds for as long as it lives (the system
// drops it when the process ends, however it ends). A record whose lock can be taken belongs to
// a run that is over, and the run that takes the lock adopts it; a record whose lock is held
// belongs to a run still at work (during a relaunch, the copy that is ending) and is left alone.
// Records of other displays are never looked at. Not thread-safe: one step at a time.

#include "port/FileLock.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace vantory {

class ShieldRecordLock {
public:
    // folder: where the records of every display live; display: the one this run works on.
    ShieldRecordLock(std::filesystem::path folder, std::string_view display);
    ShieldRecordLock(const ShieldRecordLock&) = delete;
    ShieldRecordLock& operator=(const ShieldRecordLock&) = delete;

    // Takes the display's lock unless another run holds it; true once this run holds it. Where
    // no lock can be made at all (a file system without locks) the run counts as the owner, as
    // it is then the only one that can know of the record.
    bool tryOwn();
    bool owns() const { return lock_.held() || unlockable_; }

    const std::filesystem::path& recordPath() const { return record_; }

    // The part of a file name that stands for a display: letters, digits, '.', '-' and '_' as
    // they are, every other byte as "%XX", so that two displays never share a name.
    static std::string fileKey(std::string_view display);

private:
    std::filesystem::path folder_;
    std::filesystem::path record_;
    std::filesystem::path lockPath_;
    // The lock file stays when it is let go: removing it could let two runs hold locks on two
    // different files.
    FileLock lock_;
    bool unlockable_ = false;
};

} // namespace vantory
