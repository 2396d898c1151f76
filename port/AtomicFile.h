#pragma once

// Replacing a file so that a crash or a full disk never leaves it half written: the bytes go to a
// temporary file in the same folder, which gets the final mode, is flushed to disk and renamed
// over the file; the folder is flushed too, so the rename itself survives a crash. A path that is
// a symbolic link keeps its link: the file it points to is replaced.
//
// This lives beside the runtime because the store, the launchers and the settings file all write
// this way and core may not touch the file system. It reaches only the path it is handed.

#include <filesystem>
#include <string_view>
#include <sys/types.h>
#include <system_error>

namespace vantory {

// The file a path names once its symbolic links are followed (the path itself when it is none;
// a link to a missing file gives the file it would create).
std::filesystem::path followLinks(const std::filesystem::path& path);

// Empty on success; the first error otherwise, with the file left as it was.
std::error_code writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                    mode_t mode);

// Removes the temporary files that writes of path left behind when their process was killed.
// Only while holding the lock every writer of path takes: no write is then under way.
void removeAbandonedTemporaries(const std::filesystem::path& path);

} // namespace vantory
