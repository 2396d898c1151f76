/*
 * Takes an exclusive flock on a descriptor and ties it to the object's lifetime. Both factories
 * open the path and hand the descriptor to the private constructor, which keeps it only once
 * locked. Moving passes the descriptor on, so one object at a time releases it.
 */
#include "port/FileLock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace vantory {

namespace {
// Sleeps fall between tries, not after the last: 199 times 10 ms, just under two seconds.
constexpr int kLockAttempts = 200;
constexpr std::chrono::milliseconds kLockRetry{10};
} // namespace

FileLock FileLock::onFile(const std::filesystem::path& lockFile, Wait wait) {
    return {::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600), wait};
}

FileLock FileLock::onFolder(const std::filesystem::path& folder) {
    return {::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), Wait::no};
}

FileLock::FileLock(int fd, Wait wait) {
    // A failed open ends here, neither held nor busy.
    if (fd < 0) return;
    const int attempts = wait == Wait::briefly ? kLockAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        busy_ = errno == EWOULDBLOCK;
        if (attempt + 1 < attempts) std::this_thread::sleep_for(kLockRetry);
    }
    ::close(fd);
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), busy_(std::exchange(other.busy_, false)) {}

// A lock already held here is released before the other's is taken over.
FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        busy_ = std::exchange(other.busy_, false);
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_); // closing releases the lock
}

} // namespace vantory
