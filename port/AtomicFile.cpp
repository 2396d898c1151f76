/*
 * Replaces a file by building its successor beside it and renaming that into place, and clears out
 * the temporaries that interrupted writes leave. Writing and clearing both resolve links first and
 * derive folder and name prefix through the same helpers, so the clearing looks exactly where the
 * writing puts its files. Errors travel as error codes taken from errno.
 */
#include "port/AtomicFile.h"

#include "port/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantory {

namespace fs = std::filesystem;

namespace {

// As the kernel does when it opens a path.
constexpr int kMaximumLinks = 40;

// Call it straight after the failing call, since a later close or unlink may overwrite errno.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

// A write may take fewer bytes than offered: if 4 of 10 go out, the next round offers 6 from
// offset 4. Empty input succeeds without a write.
bool writeAll(int fd, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero sets no errno, and a stale 0 would make lastError report success.
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::error_code syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return lastError();
    std::error_code error;
    // Some file systems cannot flush a folder (EINVAL); the rename is then as safe as they allow.
    if (::fsync(fd) != 0 && errno != EINVAL) error = lastError();
    ::close(fd);
    return error;
}

// A bare file name has an empty parent path, which cannot be opened as a folder.
fs::path folderOf(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// Of the temporary files that writes of target make: six characters of mkstemp's follow.
std::string temporaryPrefix(const fs::path& target) {
    return "." + target.filename().string() + ".";
}

} // namespace

fs::path followLinks(const fs::path& path) {
    fs::path current = path;
    for (int hop = 0; hop < kMaximumLinks; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(current, ec))) return current;
        const fs::path target = fs::read_symlink(current, ec);
        if (ec) return current;
        // A relative link counts from the folder that holds it: /a/link pointing to ../b becomes
        // /a/../b.
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current;
}

std::error_code writeFileAtomically(const fs::path& path, std::string_view bytes, mode_t mode) {
    const fs::path target = followLinks(path);
    const fs::path folder = folderOf(target);
    // The same folder means the same file system, which rename requires.
    std::string temp = (folder / (temporaryPrefix(target) + "XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC); // 0600 until it has all its bytes
    if (fd < 0) return lastError();
    std::error_code error;
    // The flush comes before the rename, so the new name never refers to data still unwritten.
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0) error = lastError();
    if (::close(fd) != 0 && !error) error = lastError();
    if (!error && ::rename(temp.c_str(), target.c_str()) != 0) error = lastError();
    if (error) {
        ::unlink(temp.c_str());
        return error;
    }
    return syncFolder(folder);
}

void removeAbandonedTemporaries(const fs::path& path) {
    const fs::path target = followLinks(path);
    const fs::path folder = folderOf(target);
    const std::string prefix = temporaryPrefix(target);
    std::error_code ec;
    std::vector<fs::path> abandoned;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Only a regular file of this user's; never through a link.
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
            isOwnEntry(it->path(), fs::file_type::regular))
            abandoned.push_back(it->path());
    }
    // Removal waits until the listing is done, because deleting entries during the iteration could
    // disturb it.
    for (const auto& file : abandoned)
        fs::remove(file, ec);
}

} // namespace vantory
