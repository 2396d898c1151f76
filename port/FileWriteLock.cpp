/*
 * Takes an exclusive flock by polling without blocking, and drops it by closing the descriptor.
 * The lock object owns that descriptor whether or not the lock was won, and a move hands both
 * over. The cleanup of temporaries takes no lock itself.
 */
#include "port/FileWriteLock.h"

#include "port/AtomicFile.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vantory {

namespace fs = std::filesystem;

namespace {
// 200 tries with a pause between them: 199 × 10 ms, so just under two seconds of sleep.
constexpr int kLockAttempts = 200;
constexpr std::chrono::milliseconds kLockRetry{10};
} // namespace

FileWriteLock::FileWriteLock(const fs::path& lockFile, Wait wait) {
    // A flock belongs to the open file, so without O_CLOEXEC a program started meanwhile could
    // inherit it and keep the lock held.
    fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return;
    const int attempts = wait == Wait::briefly ? kLockAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        // Only a lock held elsewhere or an interrupted call is worth another try.
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        if (attempt + 1 < attempts) std::this_thread::sleep_for(kLockRetry);
    }
}

FileWriteLock::FileWriteLock(FileWriteLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), held_(std::exchange(other.held_, false)) {}

FileWriteLock::~FileWriteLock() {
    if (fd_ >= 0) ::close(fd_); // closing releases the lock
}

void removeAbandonedTemporaries(const fs::path& path) {
    const fs::path target = followLinks(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // As writeFileAtomically names them: "." + name + "." + six characters of mkstemp's.
    const std::string prefix = "." + target.filename().string() + ".";
    std::error_code ec;
    std::vector<fs::path> abandoned;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // For "a.txt" the prefix is ".a.txt." (7 characters), so only names of exactly 13 match.
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
        // Only a regular file of this user's; never through a link.
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid())
            abandoned.push_back(it->path());
    }
    for (const auto& file : abandoned)
        fs::remove(file, ec);
}

} // namespace vantory
