#pragma once

// The file system as the coding-agent scanner reads it: folder listings, the dates of entries and
// the tails of transcripts. Read-only, and safe to use from several threads at once. Only the
// interface lives here, beside the scanner's rules: linux/LinuxFileTree reads the disk, tests
// hand in a tree held in memory.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantory {

class FileTree {
public:
    using Date = std::chrono::system_clock::time_point;
    // The date of an entry whose modification date cannot be read.
    static constexpr Date unknownDate = Date::min();

    enum class EntryType : unsigned char { folder, link, unknown, other };
    struct Entry {
        std::string name;
        EntryType type; // as the listing says; unknown where the file system does not say
    };
    struct EntryInfo {
        Date date = unknownDate; // the entry's own modification date (a link is not followed)
        bool isFolder = false;
    };

    class Folder {
    public:
        virtual ~Folder() = default;
        // The visible entries (hidden ones, named with a leading dot, are left out), in no
        // particular order; none when the listing fails part way.
        virtual std::optional<std::vector<Entry>> list() = 0;
        virtual EntryInfo info(const std::string& name) = 0;
        // A folder inside this one (a link to a folder is followed); null when it cannot be
        // opened.
        virtual std::unique_ptr<Folder> open(const std::string& name) = 0;
    };

    virtual ~FileTree() = default;
    // Null when it cannot be opened; with followLink false, a path that is itself a symbolic
    // link is refused (the links on the way to it are followed).
    virtual std::unique_ptr<Folder> openFolder(const std::string& path, bool followLink) = 0;
    virtual EntryInfo info(const std::string& path) = 0;
    // The last maxBytes bytes of a regular file, as they are; empty when the file cannot be read
    // or is no regular file (a FIFO or a device must never block or be read).
    virtual std::string readTail(const std::string& path, std::size_t maxBytes) = 0;
};

} // namespace vantory
