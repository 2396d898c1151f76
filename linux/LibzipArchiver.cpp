#include "linux/LibzipArchiver.h"

#include "core/Text.h"
#include "port/RegularFile.h"

#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantory {

namespace fs = std::filesystem;

namespace {

enum class EntryKind { file, folder, link };

struct Entry {
    EntryKind kind;
    fs::path source;
    std::string name; // with a trailing "/" for folders
    mode_t mode;
    std::string linkTarget;
};

// An item's own name may not climb out of the folder the archive is unpacked in, nor be empty.
bool safeTopLevelName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The entries of one item, parents before children and siblings in name order; none when some
// part of it cannot be read, or the archive was cancelled.
bool collect(const fs::path& source, const std::string& name, bool follow, std::vector<Entry>& out,
             const std::atomic<bool>& cancelled) {
    if (cancelled.load()) return false;
    struct stat st;
    if ((follow ? ::stat(source.c_str(), &st) : ::lstat(source.c_str(), &st)) != 0) return false;
    const mode_t mode = st.st_mode & 07777;
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        auto target = fs::read_symlink(source, ec);
        if (ec) return false;
        out.push_back({EntryKind::link, source, name, mode, target.string()});
        return true;
    }
    if (S_ISREG(st.st_mode)) {
        if (!RegularFile::open(source, std::numeric_limits<std::size_t>::max())) return false;
        out.push_back({EntryKind::file, source, name, mode, {}});
        return true;
    }
    // A FIFO, socket or device holds nothing an archive can: dropped itself, the item is left out;
    // inside a folder it is skipped.
    if (!S_ISDIR(st.st_mode)) return !follow;
    out.push_back({EntryKind::folder, source, name + "/", mode, {}});
    std::error_code ec;
    std::vector<fs::path> children;
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec))
        children.push_back(it->path());
    if (ec) return false;
    std::sort(children.begin(), children.end());
    for (const auto& child : children)
        if (!collect(child, name + "/" + child.filename().string(), false, out, cancelled))
            return false;
    return true;
}

zip_flags_t nameEncoding(const std::string& name) {
    return text::isValidUtf8(name) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_RAW;
}

zip_uint32_t unixAttributes(mode_t type, mode_t mode) {
    return static_cast<zip_uint32_t>(type | mode) << 16;
}

bool add(zip_t* archive, const Entry& entry) {
    zip_int64_t index = -1;
    mode_t type = 0;
    switch (entry.kind) {
    case EntryKind::folder:
        index = zip_dir_add(archive, entry.name.c_str(), nameEncoding(entry.name));
        type = S_IFDIR;
        break;
    case EntryKind::file: {
        zip_source_t* source = zip_source_file(archive, entry.source.c_str(), 0, 0);
        if (!source) return false;
        index = zip_file_add(archive, entry.name.c_str(), source, nameEncoding(entry.name));
        if (index < 0) zip_source_free(source);
        type = S_IFREG;
        break;
    }
    case EntryKind::link: {
        // libzip reads the buffer when the archive is closed and frees it with the source.
        auto* copy = static_cast<char*>(::malloc(entry.linkTarget.size() + 1));
        if (!copy) return false;
        std::copy(entry.linkTarget.begin(), entry.linkTarget.end(), copy);
        zip_source_t* source = zip_source_buffer(archive, copy, entry.linkTarget.size(), 1);
        if (!source) {
            ::free(copy);
            return false;
        }
        index = zip_file_add(archive, entry.name.c_str(), source, nameEncoding(entry.name));
        if (index < 0) zip_source_free(source);
        type = S_IFLNK;
        break;
    }
    }
    if (index < 0) return false;
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     unixAttributes(type, entry.mode));
    if (entry.kind == EntryKind::link)
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    return true;
}

} // namespace

ArchiveOutcome LibzipArchiver::writeZip(const std::vector<ArchiveItem>& items,
                                        const fs::path& destination) {
    ArchiveOutcome outcome;
    outcome.added.assign(items.size(), false);
    int error = 0;
    if (cancelled_.load()) return outcome;
    zip_t* archive = zip_open(destination.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!archive) return outcome;
    // Asked between the blocks zip_close writes, so a cancel ends even a large archive soon.
    zip_register_cancel_callback_with_state(
        archive,
        [](zip_t*, void* flag) { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; },
        nullptr, &cancelled_);
    bool any = false;
    for (std::size_t i = 0; i < items.size() && !cancelled_.load(); ++i) {
        if (!safeTopLevelName(items[i].entryName)) continue;
        std::vector<Entry> entries;
        // The dropped item itself may be a link the user chose: it is followed.
        if (!collect(items[i].source, items[i].entryName, true, entries, cancelled_)) continue;
        const auto before = zip_get_num_entries(archive, 0);
        bool ok = true;
        for (const auto& entry : entries)
            if (!(ok = add(archive, entry))) break;
        if (!ok) {
            for (auto n = zip_get_num_entries(archive, 0); n > before; --n)
                zip_delete(archive, static_cast<zip_uint64_t>(n - 1));
            continue;
        }
        outcome.added[i] = true;
        any = true;
    }
    if (!any || cancelled_.load() || zip_close(archive) != 0) {
        zip_discard(archive);
        std::error_code ec;
        fs::remove(destination, ec);
        return outcome;
    }
    outcome.written = true;
    return outcome;
}

} // namespace vantory
