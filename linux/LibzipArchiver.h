#pragma once

// Zip archives written in process with libzip, straight from the sources: folders go in with
// everything below them under "name/…"; symbolic links inside folders are stored as links, not
// followed; items that are neither files, folders nor links (sockets, pipes, devices) are
// skipped. Every file of an item is checked for reading before the item goes in, so that one
// unreadable file leaves that item out instead of failing the whole archive.

#include "port/Archiver.h"

#include <atomic>

namespace vantory {

class LibzipArchiver final : public Archiver {
public:
    ArchiveOutcome writeZip(const std::vector<ArchiveItem>& items,
                            const std::filesystem::path& destination) override;

    // From any thread: a zip being written stops soon and leaves nothing at its destination, and
    // later ones write nothing (the program is ending).
    void cancel() { cancelled_.store(true); }

private:
    std::atomic<bool> cancelled_{false};
};

} // namespace vantory
