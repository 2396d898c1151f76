#pragma once

// Lasting permission to read a folder the user picked: a bookmark that can be stored as text and
// resolved again later, and access that is opened around each read. Desktops without such
// permissions store the path itself and grant access always.

#include <optional>
#include <string>
#include <string_view>

namespace vantory {

struct ResolvedFolderBookmark {
    std::string folder;
    // The bookmark still resolves but should be made again from the folder and stored anew.
    bool isStale = false;
    friend bool operator==(const ResolvedFolderBookmark&, const ResolvedFolderBookmark&) = default;
};

class FolderBookmarks {
public:
    virtual ~FolderBookmarks() = default;
    // nullopt when no bookmark can be made for the folder.
    virtual std::optional<std::string> createBookmark(const std::string& folder) = 0;
    // nullopt when the bookmark no longer resolves.
    virtual std::optional<ResolvedFolderBookmark> resolveBookmark(std::string_view bookmark) = 0;
    // True when access was opened and must be closed with stopAccessing.
    virtual bool startAccessing(const std::string& folder) = 0;
    virtual void stopAccessing(const std::string& folder) = 0;
};

} // namespace vantory
