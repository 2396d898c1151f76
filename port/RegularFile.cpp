/*
 * Opens a path once, checks the descriptor it got and reads only through that, so the checks hold
 * for the very file that is read. A refused file comes back as an object without a descriptor but
 * with its error set. An accepted one owns its descriptor and keeps the stamp taken at opening,
 * from which both reading methods size their first buffer. System failures carry errno in the
 * generic category; the refusals particular to this reader have a category of their own.
 */
#include "port/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vantory {

namespace {

class Category final : public std::error_category {
public:
    const char* name() const noexcept override { return "regular file"; }
    std::string message(int value) const override {
        switch (static_cast<RegularFileError>(value)) {
        case RegularFileError::notRegular:
            return "not a regular file";
        case RegularFileError::tooLarge:
            return "file too large";
        }
        return "unknown";
    }
};

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// Shared by stampOf and open, so the stamp of a path and that of an open file can be compared
// field by field.
FileStamp stampFrom(const struct stat& st) {
    // A stamp to compare, not a date: wraps rather than overflows for dates centuries ahead.
    return {
        static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::int64_t>(st.st_size),
        static_cast<std::int64_t>(static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1'000'000'000u +
                                  static_cast<std::uint64_t>(st.st_mtim.tv_nsec))};
}

} // namespace

std::optional<FileStamp> stampOf(const std::filesystem::path& path, std::error_code& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = lastError();
        return std::nullopt;
    }
    error.clear();
    return stampFrom(st);
}

const std::error_category& regularFileCategory() {
    // Error codes compare categories by address, so there must be exactly one instance.
    static const Category category;
    return category;
}

std::error_code make_error_code(RegularFileError error) {
    return {static_cast<int>(error), regularFileCategory()};
}

RegularFile RegularFile::open(const std::filesystem::path& path, std::size_t maxBytes) {
    RegularFile file;
    file.maxBytes_ = maxBytes;
    // O_NONBLOCK: opening a pipe must not wait for a writer; O_NOCTTY: a terminal must not
    // become this process's own.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        file.error_ = lastError();
        return file;
    }
    struct stat st {};
    // Asks about the descriptor, not the path: the path may name another file by now.
    if (::fstat(fd, &st) != 0) {
        file.error_ = lastError();
    } else if (S_ISDIR(st.st_mode)) {
        file.error_ = std::make_error_code(std::errc::is_a_directory);
    } else if (!S_ISREG(st.st_mode)) {
        file.error_ = RegularFileError::notRegular;
    } else if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        file.error_ = RegularFileError::tooLarge;
    }
    // The reason is stored before close, which may change errno; fd_ is still -1, so the
    // destructor does not close again.
    if (file.error_) {
        ::close(fd);
        return file;
    }
    // A regular file never blocks; reads go back to the ordinary kind.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.fd_ = fd;
    file.stamp_ = stampFrom(st);
    return file;
}

// The source is left with -1, so only one of the two objects closes the descriptor.
RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_), maxBytes_(other.maxBytes_),
      stamp_(other.stamp_) {}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool RegularFile::readAll(std::string& bytes) {
    bytes.clear();
    if (fd_ < 0) return false;
    // A file that grows while it is read stops at the limit: the rest is not for this reader.
    bytes.resize(std::min(static_cast<std::size_t>(stamp_.size), maxBytes_));
    std::size_t got = 0;
    for (;;) {
        // A full buffer does not prove the end of the file. With 100 bytes read and a limit of
        // 1000, the buffer grows to 1000, the next read returns 0 and the final resize trims it
        // back to 100. At the limit it stops without another read.
        if (got == bytes.size()) {
            if (bytes.size() >= maxBytes_) break;
            // Grown since it was looked at: read on, in steps, up to the limit.
            bytes.resize(std::min(maxBytes_, bytes.size() + 64 * 1024));
        }
        const ssize_t n = ::read(fd_, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error_ = lastError();
            bytes.clear();
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return true;
}

std::string RegularFile::readTail(std::size_t maxBytes) {
    if (fd_ < 0) return {};
    const auto length = static_cast<std::size_t>(stamp_.size);
    // For a size of 1000 and a maxBytes of 300, reading starts at 700; a shorter file is read from
    // 0. pread leaves the descriptor's offset alone, so readAll is not disturbed.
    const std::size_t start = length > maxBytes ? length - maxBytes : 0;
    std::string bytes(length - start, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n =
            ::pread(fd_, bytes.data() + got, bytes.size() - got, static_cast<off_t>(start + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

RegularFileBytes readRegularFile(const std::filesystem::path& path, std::size_t maxBytes) {
    auto file = RegularFile::open(path, maxBytes);
    RegularFileBytes out;
    // When readAll fails it has already emptied the bytes, so an error never comes with partial
    // content.
    if (!file || !file.readAll(out.bytes)) out.error = file.error();
    return out;
}

} // namespace vantory
