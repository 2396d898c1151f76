#include "port/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantory {

namespace fs = std::filesystem;

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

} // namespace

std::error_code makePrivateFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0) return lastError();
    return {};
}

std::error_code makeEmptyFile(const fs::path& file) {
    // O_EXCL: whatever stands there already (a link, a pipe) is neither followed nor opened.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return lastError();
    ::close(fd);
    return {};
}

std::error_code moveWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return lastError();
    // File systems without the no-replace rename: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) return lastError();
    ::unlink(from.c_str());
    return {};
}

bool isOwnEntry(const fs::path& path, fs::file_type type) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::getuid()) return false;
    return (type == fs::file_type::regular && S_ISREG(st.st_mode)) ||
           (type == fs::file_type::directory && S_ISDIR(st.st_mode));
}

} // namespace vantory
