#pragma once

// The file behind the saved workspaces: "Vantory/workspaces.json" under the data folder. Reads
// tell a missing file from one that cannot be read; writes are atomic. A file that was read but
// could not be decoded is moved aside before the first write replaces it, so a damaged file never
// costs the user their workspaces. (A file that could not be read at all is the store's to leave
// alone: it may be whole.)
//
// Programs that share the data folder take its write lock around each read-and-replace, so one
// never replaces the file between another's read and write.

#include "port/FileLock.h"
#include "port/RegularFile.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vantory {

class WorkspaceFile {
public:
    enum class ReadStatus { ok, missing, unreadable };
    struct ReadResult {
        ReadStatus status;
        std::string bytes;
        std::error_code error;               // why it is missing or unreadable
        std::optional<FileStamp> stamp = {}; // of the file read, when known
    };
    using Reader = std::function<ReadResult(const std::filesystem::path&)>;
    // Replaces the file's bytes; tests substitute failures (a full disk).
    using Writer = std::function<std::error_code(const std::filesystem::path&, std::string_view)>;

    // Creates "<applicationSupport>/Vantory" (with missing parents); a failure is ignored. Reads
    // go through reader (tests substitute one that fails); empty means the disk.
    explicit WorkspaceFile(const std::filesystem::path& applicationSupport, Reader reader = {},
                           Writer writer = {});

    const std::filesystem::path& path() const { return path_; }

    ReadResult read() const;
    static ReadResult readFromDisk(const std::filesystem::path& path);
    // The file the path names now; none when there is none. A file that cannot be looked at
    // gives a stamp that equals no other.
    std::optional<FileStamp> currentStamp() const;
    // The data folder's write lock ("Vantory/.workspaces.lock").
    FileLock lock(FileLock::Wait wait = FileLock::Wait::briefly) const {
        return FileLock::onFile(path_.parent_path() / ".workspaces.lock", wait);
    }

    // Marks the file on disk as holding data the program could not use.
    void markDamaged() { damaged_ = true; }
    bool isDamaged() const { return damaged_; }

    // Replaces the file atomically (mode 0600: commands of terminal slots may hold tokens); a
    // symbolic link keeps pointing at the new file. A damaged file is first renamed to
    // "workspaces.json.bad-<UTC time>" beside it; when that fails nothing is written. Empty on
    // success, else the error.
    std::error_code write(std::string_view bytes, std::chrono::system_clock::time_point now);
    // Where the last write set a damaged file aside, until the next write.
    const std::optional<std::filesystem::path>& setAsideCopy() const { return setAside_; }

    static std::string backupName(std::chrono::system_clock::time_point now);

private:
    std::error_code moveDamagedAside(std::chrono::system_clock::time_point now);

    std::filesystem::path path_;
    Reader reader_;
    Writer writer_;
    bool damaged_ = false;
    std::optional<std::filesystem::path> setAside_;
};

} // namespace vantory
