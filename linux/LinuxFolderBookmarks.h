#pragma once

// Linux grants no per-folder permissions: a bookmark is the folder's absolute path, and access
// needs no opening.

#include "port/FolderBookmarks.h"

namespace vantory {

class LinuxFolderBookmarks final : public FolderBookmarks {
public:
    std::optional<std::string> createBookmark(const std::string& folder) override;
    std::optional<ResolvedFolderBookmark> resolveBookmark(std::string_view bookmark) override;
    bool startAccessing(const std::string&) override { return false; }
    void stopAccessing(const std::string&) override {}
};

} // namespace vantory
