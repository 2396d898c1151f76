#include "app/ShieldRecordLock.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantory {

namespace fs = std::filesystem;

ShieldRecordLock::ShieldRecordLock(fs::path folder, std::string_view display)
    : folder_(std::move(folder)) {
    const std::string key = fileKey(display.empty() ? std::string_view("default") : display);
    record_ = folder_ / (key + ".json");
    lockPath_ = folder_ / (key + ".lock");
}

ShieldRecordLock::~ShieldRecordLock() {
    // The lock file stays: removing it could let two runs hold locks on two different files.
    if (lock_ >= 0) ::close(lock_);
}

bool ShieldRecordLock::tryOwn() {
    if (owns()) return true;
    std::error_code ec;
    // The records name the applications that were open: the folder is the user's alone.
    if (fs::create_directories(folder_, ec)) ::chmod(folder_.c_str(), 0700);
    // Not inherited by the programs Pivora launches: the lock ends with this process.
    const int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // Without a folder the record cannot be written either; the run stands alone.
        unlockable_ = true;
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lock_ = fd;
        return true;
    }
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return false;
    unlockable_ = true;
    return true;
}

std::string ShieldRecordLock::fileKey(std::string_view display) {
    std::string key;
    for (const char c : display) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' ||
                           (byte == '.' && !key.empty());
        if (plain) {
            key += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            key += escaped;
        }
    }
    return key;
}

} // namespace vantory
