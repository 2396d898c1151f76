#include "app/PackPlacement.h"

#include "core/DropAndPackRules.h"
#include "core/Uuid.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

void removeEntry(const fs::path& entry) {
    if (entry.empty()) return;
    std::error_code ec;
    fs::remove(entry, ec);
}

// Removes the staging folders a list of a run that is over names, with their entries.
void removeListed(const fs::path& list) {
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(list, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    for (const auto& entry : entries) {
        struct stat link;
        if (::lstat(entry.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) continue;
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

} // namespace

std::optional<ScratchFolder> ScratchFolder::create(const fs::path& parent, std::string_view role,
                                                   const fs::path& ledger) {
    const std::string id = Uuid::random().toString();
    fs::path path = parent / (std::string(scratchPrefix) + std::string(role) + "-" + id);
    fs::path entry;
    if (!ledger.empty()) {
        // Best effort: a data folder that cannot take the entry (a full disk) does not stop the
        // pack; only a crash during it would then leave the folder behind.
        if (::symlink(path.c_str(), (ledger / id).c_str()) == 0) entry = ledger / id;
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

std::shared_ptr<StagingLedger> StagingLedger::open(const fs::path& folder) {
    auto run = RunLedger::open(folder);
    if (!run) return nullptr;
    return std::shared_ptr<StagingLedger>(new StagingLedger(std::move(run)));
}

void StagingLedger::removeAbandoned() const {
    // The packs of a run still at work (this one's own included) are left alone.
    run_->visitOthers([](const fs::path& list, bool running) {
        if (!running) removeListed(list);
    });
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

std::optional<droppack::LeftOutReason> leftOutReason(const fs::path& item) {
    using droppack::LeftOutReason;
    struct stat st;
    if (::stat(item.c_str(), &st) != 0) {
        struct stat link;
        const bool dangling = ::lstat(item.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
        return dangling ? LeftOutReason::brokenLink : LeftOutReason::unreadable;
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return LeftOutReason::notAFile;
    // Non-blocking: opening a FIFO that a link leads to must not wait for a writer.
    const int fd = ::open(item.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return LeftOutReason::unreadable;
    ::close(fd);
    return std::nullopt;
}

std::int64_t fileSize(const fs::path& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

} // namespace vantory::packing
