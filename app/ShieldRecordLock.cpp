#include "app/ShieldRecordLock.h"

#include "port/FileSystem.h"

#include <cstdio>

namespace vantory {

namespace fs = std::filesystem;

ShieldRecordLock::ShieldRecordLock(fs::path folder, std::string_view display)
    : folder_(std::move(folder)) {
    const std::string key = fileKey(display.empty() ? std::string_view("default") : display);
    record_ = folder_ / (key + ".json");
    lockPath_ = folder_ / (key + ".lock");
}

bool ShieldRecordLock::tryOwn() {
    if (owns()) return true;
    std::error_code ec;
    // The records name the applications that were open: the folder is the user's alone.
    fs::create_directories(folder_.parent_path(), ec);
    makePrivateFolder(folder_);
    lock_ = FileLock::onFile(lockPath_, FileLock::Wait::no);
    if (lock_.busy()) return false;
    // No lock at all (no folder, a file system without locks): the run stands alone.
    unlockable_ = !lock_.held();
    return true;
}

std::string ShieldRecordLock::fileKey(std::string_view display) {
    std::string key;
    for (const char c : display) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' ||
                           (byte == '.' && !key.empty());
        if (plain) {
            key += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            key += escaped;
        }
    }
    return key;
}

} // namespace vantory
