#pragma once

// A lock that programs sharing a file take around each read-and-replace of it, so one never
// replaces the file between another's read and its write. It is an flock on a lock file beside
// the file; the system drops it when the process ends, however it ends.

#include <filesystem>

namespace vantory {

class FileWriteLock {
public:
    enum class Wait {
        // Up to two seconds for another holder; after that the write goes ahead unlocked, so a
        // holder that never lets go (a stopped process) cannot hang the writer or the quit that
        // waits for it. Blocks: for background writers (and the way out) only.
        briefly,
        // Held only when nobody holds it now.
        no,
    };
    // When the lock file cannot be made the lock is not held, and the write that follows fails
    // on its own.
    explicit FileWriteLock(const std::filesystem::path& lockFile, Wait wait = Wait::briefly);
    ~FileWriteLock();
    FileWriteLock(FileWriteLock&& other) noexcept;
    FileWriteLock& operator=(FileWriteLock&&) = delete;
    FileWriteLock(const FileWriteLock&) = delete;

    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

// Removes the temporary files that writes of path (writeFileAtomically) left behind when their
// process was killed. Only while holding the lock every writer of path takes: no write is then
// under way.
void removeAbandonedTemporaries(const std::filesystem::path& path);

} // namespace vantory
