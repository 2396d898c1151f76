#pragma once

// The one index of installed applications the whole program shares: the desktop entries of the
// applications folders (with the user's default applications added), read off the main thread at
// start and read again, off the main thread, whenever inotify reports a change in one of the
// folders. Lookups only read the snapshot in memory: none reads a file, none rescans. Each read
// publishes the installed terminal emulators it found.

#include "linux/DesktopEntries.h"
#include "port/HandlerList.h"
#include "port/Scheduler.h"
#include "port/Subscription.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantory {

class ApplicationIndex {
public:
    using Snapshot = std::shared_ptr<const DesktopEntryIndex>;
    // Adds entries of its own to each read (runs off the main thread).
    using Extension = std::function<void(DesktopEntryIndex&)>;

    // Fixed entries, never read again.
    explicit ApplicationIndex(DesktopEntryIndex entries);
    // Watches the folders now and reads them in the background; until the read arrives the
    // index is empty (with a simulated scheduler it arrives before the constructor returns).
    ApplicationIndex(Scheduler& scheduler, std::vector<std::filesystem::path> folders,
                     Extension extend = {});
    // The system's applications folders with the user's default applications.
    static std::shared_ptr<ApplicationIndex> system(Scheduler& scheduler);
    ~ApplicationIndex();
    ApplicationIndex(const ApplicationIndex&) = delete;
    ApplicationIndex& operator=(const ApplicationIndex&) = delete;

    // The entries as last read; a caller that keeps it across a wait keeps that read alive. Any
    // thread may ask.
    Snapshot current() const;
    // Whether the first read has arrived.
    bool ready() const { return ready_; }
    // Called on the main queue after each read that arrived.
    Subscription onChange(std::function<void()> listener);

    // The inotify descriptor, for the event loop to watch (-1: nothing is watched); call
    // readEvents() when it is readable.
    int fileDescriptor() const { return fd_; }
    // Drains what inotify queued; a change in a folder starts a read (one at a time, and one more
    // when changes came during it).
    void readEvents();

private:
    // One use of an inotify watch: an applications folder (or one below it), or a folder on the
    // way to one that does not exist yet, where only the name leading on matters.
    struct Watch {
        std::filesystem::path folder;
        std::string next;
    };
    // True when a folder was watched that was not before.
    bool watch(const std::filesystem::path& folder);
    bool watchFolders(const std::vector<std::filesystem::path>& folders);
    void startRead();
    void arrive(std::shared_ptr<DesktopEntryIndex> entries);

    Scheduler* scheduler_ = nullptr;
    std::vector<std::filesystem::path> folders_;
    Extension extend_;
    mutable std::mutex mutex_;
    Snapshot current_; // guarded by mutex_
    bool ready_ = false;
    int fd_ = -1;
    std::map<int, std::vector<Watch>> watches_;
    bool reading_ = false;
    bool changedDuringRead_ = false;
    HandlerList<std::function<void()>> listeners_;
    // What the entries say of terminal emulators, for the terminal kinds to see.
    TerminalEmulatorPublication terminals_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vantory
