#pragma once

// The scanner's file tree on Linux: folders are read straight with getdents64 relative to an
// open descriptor (opendir would add an fstat and an fcntl per folder, a tenth of all the
// system calls of a scan).

#include "port/FileTree.h"

namespace vantory {

class LinuxFileTree final : public FileTree {
public:
    std::unique_ptr<Folder> openFolder(const std::string& path, bool followLink) override;
    EntryInfo info(const std::string& path) override;
    std::string readTail(const std::string& path, std::size_t maxBytes) override;
};

} // namespace vantory
