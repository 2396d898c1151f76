/*
 * Walks folders through open descriptors and reads the ends of files. A folder opened from the
 * tree opens its children relative to its own descriptor, and all of them share one stop flag:
 * once it is set, opening, listing and tail reading give empty results, while info() still
 * answers. The flag is held by shared pointer, so a folder keeps it alive by itself.
 */
#include "linux/LinuxFileTree.h"

#include "port/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vantory {

namespace {

// File times reach far beyond what the clock holds; clamp instead of overflowing.
FileTree::Date dateFrom(const struct timespec& ts) {
    using Date = FileTree::Date;
    using std::chrono::duration_cast;
    // One second is held back so that adding the nanoseconds cannot overflow. With 64-bit
    // nanosecond ticks the limit is 9223372035 seconds, as 9223372036 plus 0.9 would already pass
    // the maximum.
    constexpr auto maxSeconds =
        duration_cast<std::chrono::seconds>(Date::duration::max()).count() - 1;
    if (ts.tv_sec > maxSeconds) return Date::max();
    if (ts.tv_sec < -maxSeconds) return FileTree::unknownDate;
    return Date(duration_cast<Date::duration>(std::chrono::seconds(ts.tv_sec)) +
                duration_cast<Date::duration>(std::chrono::nanoseconds(ts.tv_nsec)));
}

FileTree::EntryInfo infoAt(int dirFd, const char* name) {
    struct stat st;
    // A link is described itself, not its target, so a link to a folder does not count as a
    // folder.
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    return {dateFrom(st.st_mtim), S_ISDIR(st.st_mode)};
}

FileTree::EntryType typeFrom(unsigned char type) {
    switch (type) {
    case DT_DIR:
        return FileTree::EntryType::folder;
    case DT_LNK:
        return FileTree::EntryType::link;
    // Some file systems leave the type out of their listings; info() can still tell whether the
    // entry is a folder.
    case DT_UNKNOWN:
        return FileTree::EntryType::unknown;
    default:
        return FileTree::EntryType::other;
    }
}

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// Owns the descriptor and closes it once, which is why copying is ruled out.
class LinuxFolder final : public FileTree::Folder {
public:
    LinuxFolder(int fd, StopFlag stopped) : fd_(fd), stopped_(std::move(stopped)) {}
    ~LinuxFolder() override { ::close(fd_); }
    LinuxFolder(const LinuxFolder&) = delete;
    LinuxFolder& operator=(const LinuxFolder&) = delete;

    static std::unique_ptr<Folder> open(int parentFd, const char* name, int extraFlags,
                                        const StopFlag& stopped) {
        if (stopped->load()) return nullptr;
        const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extraFlags);
        if (fd < 0) return nullptr;
        return std::make_unique<LinuxFolder>(fd, stopped);
    }

    // Reads on from the descriptor's position, so a second call finds the end and returns an empty
    // list. A read error drops the entries gathered so far.
    std::optional<std::vector<FileTree::Entry>> list() override {
        if (stopped_->load()) return std::nullopt;
        std::vector<FileTree::Entry> entries;
        alignas(dirent64) char buffer[32 * 1024];
        for (;;) {
            const ssize_t n = ::getdents64(fd_, buffer, sizeof buffer);
            if (n < 0) return std::nullopt;
            if (n == 0) break;
            for (ssize_t offset = 0; offset < n;) {
                const char* record = buffer + offset;
                unsigned short length;
                std::memcpy(&length, record + offsetof(dirent64, d_reclen), sizeof length);
                // A zero length would leave the offset in place and loop forever.
                if (length == 0) return std::nullopt;
                unsigned char type;
                std::memcpy(&type, record + offsetof(dirent64, d_type), sizeof type);
                const std::string_view name(record + offsetof(dirent64, d_name));
                // Leaves out hidden entries, and with them "." and "..".
                if (!name.empty() && name.front() != '.')
                    entries.push_back({std::string(name), typeFrom(type)});
                offset += length;
            }
        }
        return entries;
    }

    FileTree::EntryInfo info(const std::string& name) override { return infoAt(fd_, name.c_str()); }

    std::unique_ptr<Folder> open(const std::string& name) override {
        return open(fd_, name.c_str(), 0, stopped_);
    }

private:
    int fd_;
    StopFlag stopped_;
};

} // namespace

std::unique_ptr<FileTree::Folder> LinuxFileTree::openFolder(const std::string& path,
                                                            bool followLink) {
    // O_NOFOLLOW concerns the last part of the path only; links in earlier parts are followed
    // either way.
    return LinuxFolder::open(AT_FDCWD, path.c_str(), followLink ? 0 : O_NOFOLLOW, stopped_);
}

FileTree::EntryInfo LinuxFileTree::info(const std::string& path) {
    return infoAt(AT_FDCWD, path.c_str());
}

std::string LinuxFileTree::readTail(const std::string& path, std::size_t maxBytes) {
    if (stopped_->load()) return {};
    // A FIFO named like a transcript cannot stall the scan, nor a device be read.
    auto file = RegularFile::open(path, std::numeric_limits<std::size_t>::max());
    return file ? file.readTail(maxBytes) : std::string();
}

} // namespace vantory
