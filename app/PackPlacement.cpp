#include "app/PackPlacement.h"

#include "core/DropAndPackRules.h"
#include "core/Uuid.h"
#include "port/FileSystem.h"
#include "port/RegularFile.h"

#include <limits>
#include <string>
#include <vector>

namespace vantory::packing {

namespace fs = std::filesystem;

namespace {

// Names tried before giving up; a folder holding that many copies is not worth more.
constexpr int maxNumberedNames = 10000;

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
        std::error_code e;
        const fs::path folder = fs::read_symlink(entry, e); // fails for all but a link
        if (e) continue;
        const std::string name = folder.filename().string();
        const std::string id = entry.filename().string();
        // Only a folder this program names (".vantory-<role>-<the entry's UUID>"), this user's,
        // and not a link: an entry that points anywhere else removes nothing but itself.
        const bool ours = folder.is_absolute() && name.starts_with(scratchPrefix) &&
                          name.size() > id.size() && name.ends_with("-" + id);
        if (ours && isOwnEntry(folder, fs::file_type::directory)) fs::remove_all(folder, e);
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
        std::error_code ec;
        fs::create_symlink(path, ledger / id, ec);
        if (!ec) entry = ledger / id;
    }
    if (makePrivateFolder(path)) {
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
        const auto error = moveWithoutReplacing(file, target);
        if (!error) return target;
        if (error != std::errc::file_exists) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<droppack::LeftOutReason> leftOutReason(const fs::path& item) {
    using droppack::LeftOutReason;
    std::error_code ec;
    const auto status = fs::status(item, ec);
    if (ec) {
        const bool dangling = fs::is_symlink(fs::symlink_status(item, ec));
        return dangling ? LeftOutReason::brokenLink : LeftOutReason::unreadable;
    }
    if (!fs::is_regular_file(status) && !fs::is_directory(status)) return LeftOutReason::notAFile;
    // Opened without blocking: a pipe put in its place since it was looked at cannot hold up
    // the pack.
    const auto opened = RegularFile::open(item, std::numeric_limits<std::size_t>::max());
    if (!opened && opened.error() != std::errc::is_a_directory) return LeftOutReason::unreadable;
    return std::nullopt;
}

std::int64_t fileSize(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

} // namespace vantory::packing
