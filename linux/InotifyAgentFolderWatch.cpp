/*
 * Keeps an inotify queue over the folders of three sources and answers each check with the sources
 * that may have changed since the last one. A check drains the queue, looks up each event's folder
 * in watches_, filters by the role of each use, then arms the touched sources again so that new
 * subfolders are watched too. watches_ is keyed by watch descriptor, and one folder may carry uses
 * of several sources. A failure closes the queue, reports everything as changed and leaves the
 * next check to start afresh.
 */
#include "linux/InotifyAgentFolderWatch.h"

#include <cerrno>
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

namespace vantory {

namespace fs = std::filesystem;

namespace {

using Source = InotifyAgentFolderWatch::Source;
using Role = InotifyAgentFolderWatch::Role;

struct SourcePath {
    Source source;
    std::array<const char*, 3> parts; // below home; unused parts are null
};
// arm indexes this table by the enumerator's value, so the rows must keep the order of Source:
// antigravity is 2 and takes the third row.
constexpr std::array<SourcePath, 3> sourcePaths{{
    {Source::claude, {".claude", "projects", nullptr}},
    {Source::codex, {".codex", "sessions", nullptr}},
    {Source::antigravity, {".gemini", "antigravity", "brain"}},
}};

constexpr std::uint32_t entryChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// Writing to an existing file makes no entry event in its folder, so a growing transcript shows up
// only through these two extra flags.
constexpr std::uint32_t contentChanges = entryChanges | IN_MODIFY | IN_CLOSE_WRITE;

bool isHidden(std::string_view name) {
    return !name.empty() && name.front() == '.';
}

bool isTranscript(std::string_view name) {
    // The suffix alone is 6 characters, so a file named just ".jsonl" does not count.
    return name.size() > 6 && name.ends_with(".jsonl");
}

// Whether an event under a watch can change what a scan of its source finds.
bool matters(const InotifyAgentFolderWatch::Watch& w, std::uint32_t mask, std::string_view name) {
    // Tested before the role, because losing even a folder on the way breaks the path to the
    // source, and the watch has to be set again.
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) return true;
    if (name.empty()) return w.role != Role::way; // the folder's own attributes
    switch (w.role) {
    case Role::way:
        // With next ".claude", a change to ".bashrc" in home is dropped here.
        return name == w.next;
    case Role::antigravityEntry:
        // Any entry made or removed inside changes the entry's own date.
        return (mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) != 0;
    case Role::sourceRoot:
        return !isHidden(name);
    case Role::claudeProject:
    case Role::codexFolder:
        return !isHidden(name) && (isTranscript(name) || (mask & IN_ISDIR) != 0);
    }
    return true;
}

void markChanged(AgentFolderChanges& changes, Source source) {
    switch (source) {
    case Source::claude:
        changes.claude = true;
        break;
    case Source::codex:
        changes.codex = true;
        break;
    case Source::antigravity:
        changes.antigravity = true;
        break;
    }
}

std::vector<std::string> subfolders(const fs::path& folder, bool followLinks) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (auto* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        // This also skips "." and "..", without which the codex walk in arm would never end.
        if (isHidden(name)) continue;
        bool isDir = e->d_type == DT_DIR;
        // Some file systems leave d_type unknown, so the entry is looked up; lstat keeps a link
        // from passing as a folder when links are not followed.
        if (e->d_type == DT_UNKNOWN || (followLinks && e->d_type == DT_LNK)) {
            struct stat st;
            auto path = folder / name;
            isDir = (followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0 &&
                    S_ISDIR(st.st_mode);
        }
        if (isDir) names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace

InotifyAgentFolderWatch::~InotifyAgentFolderWatch() {
    close();
}

void InotifyAgentFolderWatch::close() {
    // Closing the descriptor drops its kernel watches too, so only the map is left to clear.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    watches_.clear();
}

bool InotifyAgentFolderWatch::add(const fs::path& folder, Watch use, bool follow) {
    // IN_MASK_ADD: a folder watched for two uses keeps what both need.
    std::uint32_t mask =
        (use.role == Role::way || use.role == Role::antigravityEntry ? entryChanges
                                                                     : contentChanges) |
        IN_ONLYDIR | IN_MASK_ADD | (follow ? 0 : IN_DONT_FOLLOW);
    int wd = ::inotify_add_watch(fd_, folder.c_str(), mask);
    // A folder that is not there, or not readable, is seen through its parent's watch.
    if (wd < 0) return errno == ENOENT || errno == ENOTDIR || errno == EACCES;
    // inotify returns the same descriptor for a folder already watched, so home ends up as one map
    // entry holding a way use for each source.
    watches_[wd].push_back(std::move(use));
    return true;
}

bool InotifyAgentFolderWatch::arm(Source which) {
    for (auto it = watches_.begin(); it != watches_.end();) {
        // Only this source's uses go; the kernel watch is removed once no other source needs the
        // folder.
        std::erase_if(it->second, [which](const Watch& w) { return w.source == which; });
        if (it->second.empty()) {
            ::inotify_rm_watch(fd_, it->first);
            it = watches_.erase(it);
        } else {
            ++it;
        }
    }
    const auto& sp = sourcePaths[static_cast<std::size_t>(which)];
    fs::path folder = *home_;
    bool ok = true;
    for (std::size_t i = 0; i < sp.parts.size() && sp.parts[i]; ++i) {
        // For claude this watches home for ".claude", then home/.claude for "projects"; the loop
        // leaves folder at the source root. add stands before "&& ok" so that it still runs after
        // an earlier failure.
        ok = add(folder, {which, Role::way, sp.parts[i]}) && ok;
        folder /= sp.parts[i];
    }
    ok = add(folder, {which, Role::sourceRoot, {}}) && ok;
    switch (which) {
    case Source::claude:
        for (const auto& name : subfolders(folder, true))
            ok = add(folder / name, {which, Role::claudeProject, {}}) && ok;
        break;
    case Source::codex: {
        // The scan never follows a link below the root, so neither does the watch.
        std::vector<fs::path> pending{folder};
        while (!pending.empty()) {
            auto current = std::move(pending.back());
            pending.pop_back();
            // Each folder is watched before it is listed, so a subfolder made in between is either
            // listed here or reported by an event.
            for (const auto& name : subfolders(current, false)) {
                ok = add(current / name, {which, Role::codexFolder, {}}, false) && ok;
                pending.push_back(current / name);
            }
        }
        break;
    }
    case Source::antigravity:
        for (const auto& name : subfolders(folder, false))
            ok = add(folder / name, {which, Role::antigravityEntry, {}}, false) && ok;
        break;
    }
    return ok;
}

void InotifyAgentFolderWatch::drain(AgentFolderChanges& changes) {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // The descriptor is non-blocking: an empty queue gives -1 with EAGAIN, which ends the
        // loop.
        if (n <= 0) return;
        for (ssize_t offset = 0; offset < n;) {
            inotify_event event;
            std::memcpy(&event, buffer + offset, sizeof event);
            // The name is padded with NULs to its length.
            std::string_view name(buffer + offset + sizeof(inotify_event),
                                  ::strnlen(buffer + offset + sizeof(inotify_event), event.len));
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            // Events were lost, so no source can be ruled out and all are reported as changed.
            if (event.mask & IN_Q_OVERFLOW) {
                changes = {};
                continue;
            }
            auto it = watches_.find(event.wd);
            if (it == watches_.end()) continue; // a watch an earlier re-arm removed
            for (const auto& use : it->second)
                if (matters(use, event.mask, name)) markChanged(changes, use.source);
        }
    }
}

TimerHandle InotifyAgentFolderWatch::whenChanged(Scheduler& scheduler,
                                                 std::function<void()> onChange) {
    // Uses the descriptor as it stands at this call: it is -1 until a check has opened the queue,
    // and reopening replaces it.
    return scheduler.whenReadable(fd_, std::move(onChange));
}

AgentFolderChanges InotifyAgentFolderWatch::changesSinceLastCheck(const fs::path& home) {
    AgentFolderChanges changes{false, false, false};
    // The first check, another home and a queue closed after a failure all start over, with
    // everything reported as changed.
    if (home_ != home || fd_ < 0) {
        close();
        home_ = home;
        reliable_ = true;
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) reliable_ = false;
        changes = {};
    } else {
        drain(changes);
    }
    if (!reliable_) return {};
    // Arming comes before the caller gets its answer, so a change made during the scan that
    // follows is queued for the next check.
    if (changes.claude) reliable_ = arm(Source::claude) && reliable_;
    if (changes.codex) reliable_ = arm(Source::codex) && reliable_;
    if (changes.antigravity) reliable_ = arm(Source::antigravity) && reliable_;
    if (!reliable_) {
        close();
        return {};
    }
    return changes;
}

} // namespace vantory
