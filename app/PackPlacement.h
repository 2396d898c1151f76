#pragma once

// How Drop & Pack puts a result beside its sources without ever replacing a file: the result is
// made in a private folder in the destination folder (same file system, so the last step is a
// rename), then moved to the first free name, and everything is removed when a step fails.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vantory::packing {

// A folder only this user may enter (mode 0700), named ".vantory-" + role + "-" + a new UUID,
// removed with everything in it when this goes away. With a ledger folder, a link there named
// after the UUID points to it from before it is made until it is gone, so that a run that ended
// without removing it (a crash, a kill) is cleaned up by the next one.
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

// Removes the scratch folders the ledger lists whose entries are older than since (by more than
// a second), with their entries: only folders named as ScratchFolder names them, owned by this user, never through a
// link. Entries made since are packs of this run, still at work.
void removeAbandonedScratchFolders(const std::filesystem::path& ledger,
                                   std::chrono::system_clock::time_point since);

// Moves file into folder as stem + extension, else "stem 2" + extension, "stem 3" …, whichever is
// free first; an existing file is never replaced. none when it could not be moved (the file
// stays where it was).
std::optional<std::filesystem::path> publishWithoutReplacing(const std::filesystem::path& file,
                                                             const std::filesystem::path& folder,
                                                             std::string_view stem,
                                                             std::string_view extension);

// The size of a file in bytes; 0 when it cannot be read.
std::int64_t fileSize(const std::filesystem::path& file);

} // namespace vantory::packing
