#pragma once

// The scanner's file tree on Linux: folders are read straight with getdents64 relative to an
// open descriptor (opendir would add an fstat and an fcntl per folder).

#include "core/FileTree.h"

#include <atomic>
#include <memory>

namespace vantory {

class LinuxFileTree final : public FileTree {
public:
    // From any thread: every read from now on finds nothing, so a scan still running ends soon
    // (the program is ending and its result would be dropped).
    void stop() { stopped_->store(true); }

    std::unique_ptr<Folder> openFolder(const std::string& path, bool followLink) override;
    EntryInfo info(const std::string& path) override;
    std::string readTail(const std::string& path, std::size_t maxBytes) override;

private:
    // Shared with the folders it opened.
    std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace vantory
