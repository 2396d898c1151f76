#pragma once

// Zip archives written straight from the items, without copies. Call it off the main thread.

#include <filesystem>
#include <string>
#include <vector>

namespace vantory {

struct ArchiveItem {
    std::filesystem::path source;
    // The item's top-level name in the archive; a folder's contents go below it.
    std::string entryName;
    friend bool operator==(const ArchiveItem&, const ArchiveItem&) = default;
};

struct ArchiveOutcome {
    // The archive exists at the destination.
    bool written = false;
    // Per item, in order: everything of it could be read and went into the archive (also when
    // the archive could not be written after all).
    std::vector<bool> added;
    friend bool operator==(const ArchiveOutcome&, const ArchiveOutcome&) = default;
};

class Archiver {
public:
    virtual ~Archiver() = default;
    // Writes a zip at destination (a new file). An item that cannot be read completely is left
    // out as a whole; when no item can be added, or writing fails, nothing is left at destination.
    virtual ArchiveOutcome writeZip(const std::vector<ArchiveItem>& items,
                                    const std::filesystem::path& destination) = 0;
};

} // namespace vantory
