#pragma once

// Reading files that other programs wrote (icons, desktop entries, transcripts, profile files,
// the settings and the workspaces): a named pipe, a device or a huge file in their place must
// never block a thread or flood memory. The file is opened without blocking and read only when
// it is a regular file no larger than the caller allows.
//
// This lives beside the runtime with the atomic writes: every layer that reads such files uses
// this one helper.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

struct stat;

namespace vantory {

// Which file a path held: another program's atomic replace always makes a new one.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// The file the path names now (links followed); none, with error set, when it cannot be looked
// at.
std::optional<FileStamp> stampOf(const std::filesystem::path& path, std::error_code& error);

// The reasons a file is refused; std::error_code of this category.
enum class RegularFileError { notRegular = 1, tooLarge };
const std::error_category& regularFileCategory();
std::error_code make_error_code(RegularFileError error);

// An open regular file; closed with this.
class RegularFile {
public:
    // Opens without blocking (a pipe with no writer opens at once) and looks at what was opened:
    // anything but a regular file of at most maxBytes is closed again and refused.
    static RegularFile open(const std::filesystem::path& path, std::size_t maxBytes);
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&&) = delete;
    RegularFile(const RegularFile&) = delete;
    ~RegularFile();

    explicit operator bool() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Why it could not be opened; empty once open.
    const std::error_code& error() const { return error_; }
    // Of the file opened.
    std::int64_t size() const { return stamp_.size; }
    const FileStamp& stamp() const { return stamp_; }

    // All its bytes (at most the size it had when opened, and no more than maxBytes); false with
    // error() set when a read fails.
    bool readAll(std::string& bytes);
    // The last maxBytes bytes as they are; what could be read when a read fails part way.
    std::string readTail(std::size_t maxBytes);

private:
    RegularFile() = default;
    int fd_ = -1;
    std::error_code error_;
    std::size_t maxBytes_ = 0;
    FileStamp stamp_;
};

// The whole file, or the reason it is refused (error set, bytes empty).
struct RegularFileBytes {
    std::string bytes;
    std::error_code error;
    explicit operator bool() const { return !error; }
};
RegularFileBytes readRegularFile(const std::filesystem::path& path, std::size_t maxBytes);

} // namespace vantory

template <> struct std::is_error_code_enum<vantory::RegularFileError> : std::true_type {};
