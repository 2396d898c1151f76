/*
 * Turns a folder into a bookmark and back, testing both times that the path is absolute and an
 * existing folder, so a bookmark whose folder is gone resolves to nothing.
 */
#include "linux/LinuxFolderBookmarks.h"

#include <filesystem>

namespace vantory {

namespace {
bool isFolder(const std::filesystem::path& p) {
    // With the error code a failed lookup means no folder instead of an exception.
    std::error_code ec;
    return p.is_absolute() && std::filesystem::is_directory(p, ec);
}
} // namespace

std::optional<std::string> LinuxFolderBookmarks::createBookmark(const std::string& folder) {
    if (!isFolder(folder)) return std::nullopt;
    return std::filesystem::path(folder).lexically_normal().string();
}

std::optional<ResolvedFolderBookmark>
LinuxFolderBookmarks::resolveBookmark(std::string_view bookmark) {
    const std::filesystem::path folder(bookmark);
    if (!isFolder(folder)) return std::nullopt;
    return ResolvedFolderBookmark{folder.string(), false};
}

} // namespace vantory
