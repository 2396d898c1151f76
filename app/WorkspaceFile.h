#pragma once

// The file behind the saved workspaces: "Vantory/workspaces.json" under the data folder. Reads
// tell a missing file from one that cannot be read; writes are atomic. A file that was read but
// could not be decoded is moved aside before the first write replaces it, so a damaged file never
// costs the user their workspaces. (A file that could not be read at all is the store's to leave
// alone: it may be whole.)

#include <chrono>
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
        std::error_code error; // why it is missing or unreadable
    };
    using Reader = std::function<ReadResult(const std::filesystem::path&)>;

    // Creates "<applicationSupport>/Vantory" (with missing parents); a failure is ignored. Reads
    // go through reader (tests substitute one that fails); empty means the disk.
    explicit WorkspaceFile(const std::filesystem::path& applicationSupport, Reader reader = {});

    const std::filesystem::path& path() const { return path_; }

    ReadResult read() const;
    static ReadResult readFromDisk(const std::filesystem::path& path);

    // Marks the file on disk as holding data the program could not use.
    void markDamaged() { damaged_ = true; }
    bool isDamaged() const { return damaged_; }

    // Replaces the file atomically (mode 0600: commands of terminal slots may hold tokens); a
    // symbolic link keeps pointing at the new file. A damaged file is first renamed to
    // "workspaces.json.bad-<UTC time>" beside it; when that fails nothing is written. Empty on
    // success, else the error.
    std::error_code write(std::string_view bytes, std::chrono::system_clock::time_point now);

    static std::string backupName(std::chrono::system_clock::time_point now);

private:
    std::error_code moveDamagedAside(std::chrono::system_clock::time_point now);

    std::filesystem::path path_;
    Reader reader_;
    bool damaged_ = false;
};

} // namespace vantory
