#include "linux/ApplicationIndex.h"

#include "linux/DefaultApplications.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace vantory {

namespace fs = std::filesystem;

namespace {

// What can change the entries of a folder: an entry written, made, removed or renamed, and the
// folder itself going.
constexpr std::uint32_t folderChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

ApplicationIndex::ApplicationIndex(DesktopEntryIndex entries) : ready_(true) {
    entries.setTerminalEmulators(installedTerminalEmulators(entries.entries()));
    terminals_.publish(entries.terminalEmulators());
    current_ = std::make_shared<const DesktopEntryIndex>(std::move(entries));
}

ApplicationIndex::ApplicationIndex(Scheduler& scheduler, std::vector<fs::path> folders,
                                   Extension extend)
    : scheduler_(&scheduler), folders_(std::move(folders)), extend_(std::move(extend)),
      current_(std::make_shared<const DesktopEntryIndex>()) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Watched before the read, so nothing installed during it goes unseen.
    watchFolders(folders_);
    startRead();
}

std::shared_ptr<ApplicationIndex> ApplicationIndex::system(Scheduler& scheduler) {
    return std::make_shared<ApplicationIndex>(
        scheduler, DesktopEntryIndex::systemDirectories(), [](DesktopEntryIndex& entries) {
            addDefaultApplications(entries, gioDefaultHandler, findTerminalEmulator());
        });
}

ApplicationIndex::~ApplicationIndex() {
    *alive_ = false;
    if (fd_ >= 0) ::close(fd_);
}

ApplicationIndex::Snapshot ApplicationIndex::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

Subscription ApplicationIndex::onChange(std::function<void()> listener) {
    return listeners_.add(std::move(listener));
}

bool ApplicationIndex::watch(const fs::path& folder) {
    if (fd_ < 0) return false;
    // A folder that does not exist yet is seen through the nearest one above it that does.
    fs::path target = folder;
    std::string next;
    for (;;) {
        const int wd = ::inotify_add_watch(fd_, target.c_str(), folderChanges | IN_ONLYDIR);
        if (wd >= 0) {
            auto& uses = watches_[wd];
            const Watch use{target, next};
            for (const auto& u : uses)
                if (u.folder == use.folder && u.next == use.next) return false;
            uses.push_back(use);
            return next.empty();
        }
        if ((errno != ENOENT && errno != ENOTDIR) || !target.has_relative_path()) return false;
        next = target.filename().string();
        target = target.parent_path();
    }
}

bool ApplicationIndex::watchFolders(const std::vector<fs::path>& folders) {
    bool added = false;
    for (const auto& folder : folders)
        added = watch(folder) || added;
    return added;
}

void ApplicationIndex::readEvents() {
    if (fd_ < 0) return;
    bool changed = false;
    alignas(inotify_event) std::array<char, 16384> buffer;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                changed = true;
                continue;
            }
            auto it = watches_.find(event->wd);
            if (it == watches_.end()) continue;
            const std::string name = event->len ? std::string(event->name) : std::string();
            // The folder's own times or mode (a clock in the future included) change no entry.
            if (name.empty() && (event->mask & ~(IN_ATTRIB | IN_ISDIR)) == 0) continue;
            for (const auto& use : it->second)
                if (use.next.empty() || use.next == name) changed = true;
            if (event->mask & IN_IGNORED) watches_.erase(it);
        }
    }
    if (!changed) return;
    if (reading_) {
        changedDuringRead_ = true;
        return;
    }
    startRead();
}

void ApplicationIndex::startRead() {
    reading_ = true;
    changedDuringRead_ = false;
    auto done = [this,
                 alive = std::weak_ptr<bool>(alive_)](std::shared_ptr<DesktopEntryIndex> entries) {
        if (alive.lock() && entries) arrive(std::move(entries));
    };
    runInBackground(
        *scheduler_,
        [folders = folders_, extend = extend_, scheduler = scheduler_,
         done]() -> std::shared_ptr<DesktopEntryIndex> {
            auto entries =
                std::make_shared<DesktopEntryIndex>(DesktopEntryIndex::fromDirectories(folders));
            if (extend) extend(*entries);
            entries->setTerminalEmulators(installedTerminalEmulators(entries->entries()));
            // A simulated scheduler runs background work inline, on the main thread: the read is
            // taken at once there, as the lookups that follow expect.
            if (!scheduler->isMainThread()) return entries;
            done(std::move(entries));
            return nullptr;
        },
        done);
}

void ApplicationIndex::arrive(std::shared_ptr<DesktopEntryIndex> entries) {
    reading_ = false;
    // Folders found below the applications folders are watched too. One that appeared since the
    // start may have got entries between the read and its watch: once more.
    if (watchFolders(entries->foldersRead()) && ready_) changedDuringRead_ = true;
    terminals_.publish(entries->terminalEmulators());
    {
        std::lock_guard lock(mutex_);
        current_ = std::move(entries);
    }
    ready_ = true;
    if (changedDuringRead_) startRead();
    listeners_.forEach([](const auto& listener) { listener(); });
}

} // namespace vantory
