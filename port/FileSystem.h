#pragma once

// What the program does to files beyond std::filesystem: a folder that is private from its first
// moment, an empty marker file, a move that never replaces, and whose an entry is. Each reaches
// only the path it is handed, never through a link in its last part, and never blocks on what
// stands there (a pipe, a device).

#include <filesystem>
#include <system_error>

namespace vantory {

// Mode 0700; file_exists when something stands at the path.
std::error_code makePrivateFolder(const std::filesystem::path& folder);
// Mode 0600; file_exists when something stands at the path.
std::error_code makeEmptyFile(const std::filesystem::path& file);
// file_exists when the name is taken; the file then stays where it was.
std::error_code moveWithoutReplacing(const std::filesystem::path& from,
                                     const std::filesystem::path& to);
// Whether the entry itself (a link is not followed) is a regular file or a folder, as type asks,
// and belongs to the user the program runs as.
bool isOwnEntry(const std::filesystem::path& path, std::filesystem::file_type type);

} // namespace vantory
