#include "app/WorkspaceFile.h"

#include "port/AtomicFile.h"
#include "port/RegularFile.h"

#include <cstdio>
#include <ctime>

namespace vantory {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kFileMode = 0600;
// Far more groups than anyone keeps; a bigger file is not one this program wrote.
constexpr std::size_t kMaximumFileBytes = std::size_t(1) << 30;

} // namespace

WorkspaceFile::WorkspaceFile(const fs::path& applicationSupport, Reader reader, Writer writer)
    : path_(applicationSupport / "Vantory" / "workspaces.json"), reader_(std::move(reader)),
      writer_(std::move(writer)) {
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
}

WorkspaceFile::ReadResult WorkspaceFile::read() const {
    return reader_ ? reader_(path_) : readFromDisk(path_);
}

WorkspaceFile::ReadResult WorkspaceFile::readFromDisk(const fs::path& path) {
    auto file = RegularFile::open(path, kMaximumFileBytes);
    std::string bytes;
    if (!file || !file.readAll(bytes)) {
        const auto error = file.error();
        // A file where a folder of the path should be leaves no room for the file, and a folder
        // in the file's place holds no workspaces: as for a missing file, writing is what fails,
        // and says why.
        const bool missing = error == std::errc::no_such_file_or_directory ||
                             error == std::errc::not_a_directory ||
                             error == std::errc::is_a_directory;
        return {missing ? ReadStatus::missing : ReadStatus::unreadable, {}, error};
    }
    return {ReadStatus::ok, std::move(bytes), {}, file.stamp()};
}

std::optional<FileStamp> WorkspaceFile::currentStamp() const {
    std::error_code error;
    if (auto stamp = stampOf(path_, error)) return stamp;
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
        return std::nullopt;
    // Cannot be looked at: a stamp no file has (inode 0), so it is read before it is replaced.
    return FileStamp{};
}

std::string WorkspaceFile::backupName(std::chrono::system_clock::time_point now) {
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%SZ", &utc);
    return std::string("workspaces.json.bad-") + stamp;
}

std::error_code WorkspaceFile::moveDamagedAside(std::chrono::system_clock::time_point now) {
    // The damaged bytes are the file the link points to; the link itself stays.
    const fs::path damaged = followLinks(path_);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(damaged, ec))) return {}; // nothing left to keep
    const fs::path folder = damaged.parent_path();
    fs::path target = folder / backupName(now);
    for (int n = 1; fs::exists(fs::symlink_status(target, ec)); ++n)
        target = folder / (backupName(now) + "-" + std::to_string(n));
    fs::rename(damaged, target, ec);
    if (!ec) setAside_ = target;
    if (!ec)
        std::fprintf(stderr, "Pivora: %s held no readable workspaces; it was kept as %s\n",
                     damaged.c_str(), target.c_str());
    return ec;
}

std::error_code WorkspaceFile::write(std::string_view bytes,
                                     std::chrono::system_clock::time_point now) {
    setAside_.reset();
    if (damaged_) {
        if (auto error = moveDamagedAside(now)) return error;
        damaged_ = false;
    }
    return writer_ ? writer_(path_, bytes) : writeFileAtomically(path_, bytes, kFileMode);
}

} // namespace vantory
