#include "app/WorkspaceFile.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vantory {

namespace fs = std::filesystem;

WorkspaceFile::WorkspaceFile(const fs::path& applicationSupport)
    : path_(applicationSupport / "Vantory" / "workspaces.json") {
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
}

WorkspaceFile::ReadResult WorkspaceFile::read() const {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {errno == ENOENT ? ReadStatus::missing : ReadStatus::unreadable, {}};
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return {ReadStatus::unreadable, {}};
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return {ReadStatus::ok, std::move(bytes)};
}

std::string WorkspaceFile::backupName(std::chrono::system_clock::time_point now) {
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%SZ", &utc);
    return std::string("workspaces.json.bad-") + stamp;
}

bool WorkspaceFile::moveDamagedAside(std::chrono::system_clock::time_point now) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path_, ec))) return true; // nothing left to keep
    fs::path target = path_.parent_path() / backupName(now);
    for (int n = 1; fs::exists(fs::symlink_status(target, ec)); ++n)
        target = path_.parent_path() / (backupName(now) + "-" + std::to_string(n));
    fs::rename(path_, target, ec);
    return !ec;
}

bool WorkspaceFile::write(std::string_view bytes, std::chrono::system_clock::time_point now) {
    if (damaged_) {
        if (!moveDamagedAside(now)) return false;
        damaged_ = false;
    }
    std::string tmpl = (path_.parent_path() / ".workspaces.json.XXXXXX").string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tmpl.c_str(), path_.c_str()) == 0;
    if (!ok) ::unlink(tmpl.c_str());
    return ok;
}

} // namespace vantory
