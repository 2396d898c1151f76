#pragma once

// How Drop & Pack puts a result beside its sources without ever replacing a file: the result is
// made in a private folder in the destination folder (same file system, so the last step is a
// rename), then moved to the first free name, and everything is removed when a step fails.

#include "app/RunLedger.h"
#include "core/DropAndPackRules.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantory::packing {

// A folder only this user may enter (mode 0700), named ".vantory-" + role + "-" + a new UUID,
// removed with everything in it when this goes away. With a list folder (a StagingLedger's
// entries), a link there named after the UUID points to it from before it is made until it is
// gone, so that a run that ended without removing it (a crash, a kill) is cleaned up by the next.
class ScratchFolder {
public:
    // none when the parent folder cannot take it.
    static std::optional<ScratchFolder> create(const std::filesystem::path& parent,
                                               std::string_view role,
                                               const std::filesystem::path& ledger = {});
    ScratchFolder(ScratchFolder&& other) noexcept;
    ScratchFolder& operator=(ScratchFolder&&) = delete;
    ScratchFolder(const ScratchFolder&) = delete;
    ~ScratchFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    ScratchFolder(std::filesystem::path path, std::filesystem::path ledgerEntry)
        : path_(std::move(path)), ledgerEntry_(std::move(ledgerEntry)) {}
    std::filesystem::path path_;
    std::filesystem::path ledgerEntry_;
};

// One run's list of its staging folders, a RunLedger in the data folder's staging list: the packs
// of a run still at work (another instance sharing the data folder) are never touched.
class StagingLedger {
public:
    // none when the folder cannot take the run's list: packs then run unlisted.
    static std::shared_ptr<StagingLedger> open(const std::filesystem::path& folder);
    StagingLedger(const StagingLedger&) = delete;
    StagingLedger& operator=(const StagingLedger&) = delete;

    // Where this run's ScratchFolders list themselves.
    const std::filesystem::path& entries() const { return run_->entries(); }

    // Removes the staging folders listed by runs that are over, and their lists: only folders
    // named as ScratchFolder names them, owned by this user, never through a link.
    void removeAbandoned() const;

private:
    explicit StagingLedger(std::shared_ptr<RunLedger> run) : run_(std::move(run)) {}
    std::shared_ptr<RunLedger> run_;
};

// Moves file into folder as stem + extension, else "stem 2" + extension, "stem 3" …, whichever is
// free first; an existing file is never replaced. none when it could not be moved (the file
// stays where it was).
std::optional<std::filesystem::path> publishWithoutReplacing(const std::filesystem::path& file,
                                                             const std::filesystem::path& folder,
                                                             std::string_view stem,
                                                             std::string_view extension);

// What a pack made, or why it made nothing.
struct Packed {
    std::optional<std::filesystem::path> result;
    // The result's toast subtitle, or the reason for the failure toast.
    std::string subtitle;
};

// Why an item cannot be packed as it stands: none for a readable file or folder.
std::optional<droppack::LeftOutReason> leftOutReason(const std::filesystem::path& item);

// The size of a file in bytes; 0 when it cannot be read.
std::int64_t fileSize(const std::filesystem::path& file);

} // namespace vantory::packing
