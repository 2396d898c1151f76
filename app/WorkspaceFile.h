#pragma once

// The file behind the saved workspaces: "Vantory/workspaces.json" under the data folder. Reads
// tell a missing file from one that exists but cannot be used; writes are atomic. A file that
// existed but could not be read or decoded is moved aside before the first write replaces it, so
// a damaged file never costs the user their workspaces.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantory {

class WorkspaceFile {
public:
    // Creates "<applicationSupport>/Vantory" (with missing parents); a failure is ignored.
    explicit WorkspaceFile(const std::filesystem::path& applicationSupport);

    const std::filesystem::path& path() const { return path_; }

    enum class ReadStatus { ok, missing, unreadable };
    struct ReadResult {
        ReadStatus status;
        std::string bytes;
    };
    ReadResult read() const;

    // Marks the file on disk as holding data the program could not use.
    void markDamaged() { damaged_ = true; }
    bool isDamaged() const { return damaged_; }

    // Writes through a temporary file in the same folder, flushed, then renamed into place (mode
    // 0600: commands of terminal slots may hold tokens). A damaged file is first renamed to
    // "workspaces.json.bad-<UTC time>"; when that fails nothing is written.
    bool write(std::string_view bytes, std::chrono::system_clock::time_point now);

    static std::string backupName(std::chrono::system_clock::time_point now);

private:
    bool moveDamagedAside(std::chrono::system_clock::time_point now);

    std::filesystem::path path_;
    bool damaged_ = false;
};

} // namespace vantory
