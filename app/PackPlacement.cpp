#include "app/PackPlacement.h"

#include "core/DropAndPackRules.h"
#include "core/Uuid.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vantory::packing {

namespace fs = std::filesystem;

namespace {

// Names tried before giving up; a folder holding that many copies is not worth more.
constexpr int maxNumberedNames = 10000;

// 0 when moved, else the errno; EEXIST means the name is taken.
int moveWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the no-replace rename: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

constexpr std::string_view scratchPrefix = ".vantory-";
// File times come from a coarse clock that may lag the system clock by a tick: an entry made
// just after `since` can carry an earlier time. One made this close to it counts as this run's.
constexpr std::chrono::seconds fileClockSlack{1};

void removeEntry(const fs::path& entry) {
    if (entry.empty()) return;
    std::error_code ec;
    fs::remove(entry, ec);
}

} // namespace

std::optional<ScratchFolder> ScratchFolder::create(const fs::path& parent, std::string_view role,
                                                   const fs::path& ledger) {
    const std::string id = Uuid::random().toString();
    fs::path path = parent / (std::string(scratchPrefix) + std::string(role) + "-" + id);
    fs::path entry;
    if (!ledger.empty()) {
        std::error_code ec;
        fs::create_directories(ledger, ec);
        // Without its entry the folder would be left for good after a crash: no pack then.
        if (::symlink(path.c_str(), (ledger / id).c_str()) != 0) return std::nullopt;
        entry = ledger / id;
    }
    if (::mkdir(path.c_str(), 0700) != 0) {
        removeEntry(entry);
        return std::nullopt;
    }
    return ScratchFolder(std::move(path), std::move(entry));
}

ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept
    : path_(std::move(other.path_)), ledgerEntry_(std::move(other.ledgerEntry_)) {
    other.path_.clear();
    other.ledgerEntry_.clear();
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
    removeEntry(ledgerEntry_);
}

void removeAbandonedScratchFolders(const fs::path& ledger,
                                   std::chrono::system_clock::time_point since) {
    std::error_code ec;
    for (fs::directory_iterator it(ledger, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path entry = it->path();
        struct stat link;
        if (::lstat(entry.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) ||
            std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::seconds(link.st_mtim.tv_sec) +
                    std::chrono::nanoseconds(link.st_mtim.tv_nsec))) >= since - fileClockSlack)
            continue;
        std::error_code e;
        const fs::path folder = fs::read_symlink(entry, e);
        if (e) continue;
        const std::string name = folder.filename().string();
        const std::string id = entry.filename().string();
        // Only a folder this program names (".vantory-<role>-<the entry's UUID>"), this user's,
        // and not a link: an entry that points anywhere else removes nothing but itself.
        const bool ours = folder.is_absolute() && name.starts_with(scratchPrefix) &&
                          name.size() > id.size() && name.ends_with("-" + id);
        struct stat st;
        if (ours && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == ::getuid())
            fs::remove_all(folder, e);
        removeEntry(entry);
    }
}

std::optional<fs::path> publishWithoutReplacing(const fs::path& file, const fs::path& folder,
                                                std::string_view stem, std::string_view extension) {
    for (int n = 1; n <= maxNumberedNames; ++n) {
        fs::path target = folder / droppack::numberedName(stem, extension, n);
        int error = moveWithoutReplacing(file, target);
        if (error == 0) return target;
        if (error != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

std::int64_t fileSize(const fs::path& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

} // namespace vantory::packing
