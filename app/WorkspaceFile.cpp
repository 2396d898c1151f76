#include "app/WorkspaceFile.h"

#include "port/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vantory {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kFileMode = 0600;
constexpr int kLockAttempts = 200;
constexpr std::chrono::milliseconds kLockRetry{10};

std::error_code lastError() {
    return {errno, std::generic_category()};
}

std::optional<FileStamp> stampOf(const struct stat& st) {
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::int64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                         st.st_mtim.tv_nsec};
}

} // namespace

WorkspaceFile::WriteLock::WriteLock(const fs::path& lockFile) {
    fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kFileMode);
    if (fd_ < 0) return;
    // A holder that never lets go (a stopped process) must not hang this writer, nor the quit
    // that waits for it: after a while the write goes ahead unlocked.
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        std::this_thread::sleep_for(kLockRetry);
    }
}

WorkspaceFile::WriteLock::~WriteLock() {
    if (fd_ >= 0) ::close(fd_); // closing releases the lock
}

WorkspaceFile::WorkspaceFile(const fs::path& applicationSupport, Reader reader, Writer writer)
    : path_(applicationSupport / "Vantory" / "workspaces.json"), reader_(std::move(reader)),
      writer_(std::move(writer)) {
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
}

WorkspaceFile::ReadResult WorkspaceFile::read() const {
    return reader_ ? reader_(path_) : readFromDisk(path_);
}

WorkspaceFile::ReadResult WorkspaceFile::readFromDisk(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file where a folder of the path should be leaves no room for the file: it is missing.
    if (fd < 0)
        return {errno == ENOENT || errno == ENOTDIR ? ReadStatus::missing : ReadStatus::unreadable,
                {},
                lastError()};
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const auto error = lastError();
            ::close(fd);
            // A folder in the file's place holds no workspaces: as for a missing file, writing
            // is what fails, and says why.
            return {
                error.value() == EISDIR ? ReadStatus::missing : ReadStatus::unreadable, {}, error};
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    struct stat st {};
    const bool stamped = ::fstat(fd, &st) == 0;
    ::close(fd);
    return {ReadStatus::ok, std::move(bytes), {}, stamped ? stampOf(st) : std::nullopt};
}

std::optional<FileStamp> WorkspaceFile::currentStamp() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) return stampOf(st);
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    // Cannot be looked at: a stamp no file has (inode 0), so it is read before it is replaced.
    return FileStamp{};
}

std::string WorkspaceFile::backupName(std::chrono::system_clock::time_point now) {
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%SZ", &utc);
    return std::string("workspaces.json.bad-") + stamp;
}

std::error_code WorkspaceFile::moveDamagedAside(std::chrono::system_clock::time_point now) {
    // The damaged bytes are the file the link points to; the link itself stays.
    const fs::path damaged = followLinks(path_);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(damaged, ec))) return {}; // nothing left to keep
    const fs::path folder = damaged.parent_path();
    fs::path target = folder / backupName(now);
    for (int n = 1; fs::exists(fs::symlink_status(target, ec)); ++n)
        target = folder / (backupName(now) + "-" + std::to_string(n));
    fs::rename(damaged, target, ec);
    if (!ec) setAside_ = target;
    if (!ec)
        std::fprintf(stderr, "Pivora: %s held no readable workspaces; it was kept as %s\n",
                     damaged.c_str(), target.c_str());
    return ec;
}

std::error_code WorkspaceFile::write(std::string_view bytes,
                                     std::chrono::system_clock::time_point now) {
    setAside_.reset();
    if (damaged_) {
        if (auto error = moveDamagedAside(now)) return error;
        damaged_ = false;
    }
    return writer_ ? writer_(path_, bytes) : writeFileAtomically(path_, bytes, kFileMode);
}

} // namespace vantory
