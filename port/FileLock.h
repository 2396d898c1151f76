#pragma once

// The one lock that runs of the program sharing files take: an exclusive flock on a lock file or
// on a folder. The system drops it when the process ends, however it ends, and the programs
// Pivora launches do not inherit it. It serves for a run's whole life (whose record or list a
// file is) and around each read-and-replace of a shared file.

#include <filesystem>

namespace vantory {

class FileLock {
public:
    enum class Wait {
        // Held only when nobody holds it now.
        no,
        // Up to two seconds for another holder; after that the caller goes ahead unlocked, so a
        // holder that never lets go (a stopped process) cannot hang the writer or the quit that
        // waits for it. Sleeps between tries: for background writers, and the way out once the
        // event loop has ended, only.
        briefly,
    };
    // The lock file is made (empty, mode 0600) when missing; a link in its place is refused.
    static FileLock onFile(const std::filesystem::path& lockFile, Wait wait);
    // An existing folder, not a link to one; never waits.
    static FileLock onFolder(const std::filesystem::path& folder);

    FileLock() = default; // holds nothing
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    ~FileLock();

    bool held() const { return fd_ >= 0; }
    // Not held because another holds it; false when it could not be taken at all (no such
    // folder, a file system without locks).
    bool busy() const { return busy_; }

private:
    FileLock(int fd, Wait wait);
    int fd_ = -1;
    bool busy_ = false;
};

} // namespace vantory
