#pragma once

// Desktop entries (the .desktop files of installed applications): their ids serve as bundle
// identifiers, their Exec lines as the way to launch. A well-known application whose
// identifier the program knows from elsewhere is reported under that identifier.

#include "core/TerminalEmulators.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantory {

struct DesktopEntry {
    std::string id;       // file id without ".desktop" ("debian-xterm", "google-chrome")
    std::string bundleID; // id, or the identifier the program knows the application by
    std::string name;     // Name, in the user's language
    std::string path;     // the .desktop file
    std::string exec;     // the Exec line, unescaped
    std::string program;  // the base name of the program Exec starts ("xterm")
    std::string startupWMClass;
    std::string icon; // Icon: a theme icon name or an absolute file
    bool noDisplay = false;
    bool startupNotify = false;    // the application ends a startup notification it was given
    bool terminalEmulator = false; // its Categories name TerminalEmulator
};

// What a window tells about the application behind it.
struct WindowIdentity {
    std::string gtkApplicationId;
    std::string wmClassInstance;
    std::string wmClassName;
    std::string executable; // base name of the process's program
};

// The index of the program a command starts, looking past "env VAR=value"; the size of the
// command when there is none.
std::size_t programIndex(const std::vector<std::string>& argv);

// The identifier the program uses for a desktop-entry id (Chromium browsers, terminals).
std::string bundleIDForDesktopId(std::string_view desktopId);

class DesktopEntryIndex {
public:
    // Entries of the applications folders, the first folder winning for the same id.
    static DesktopEntryIndex fromDirectories(const std::vector<std::filesystem::path>& dirs);
    // $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS.
    static DesktopEntryIndex system();
    static std::vector<std::filesystem::path> systemDirectories();

    const std::vector<DesktopEntry>& entries() const { return entries_; }
    // The folders read, those below the applications folders included.
    std::vector<std::filesystem::path> foldersRead() const;
    // Reads the folders again when one of them changed since they were read (an application
    // was installed or removed); true when it did. A few stat calls when nothing changed.
    bool refresh();
    // After the installed ones: they win every match by window.
    void add(DesktopEntry entry) { entries_.push_back(std::move(entry)); }
    // The installed terminal emulators among the entries, as their reader found them.
    const InstalledTerminalEmulators& terminalEmulators() const { return terminalEmulators_; }
    void setTerminalEmulators(InstalledTerminalEmulators found) {
        terminalEmulators_ = std::move(found);
    }
    // Adds entries of its own now and after every refresh.
    void setExtension(std::function<void(DesktopEntryIndex&)> extend);
    // By bundle identifier or desktop id, ignoring ASCII case.
    std::optional<DesktopEntry> byBundleID(std::string_view bundleID) const;
    std::optional<DesktopEntry> byPath(std::string_view path) const;
    // The entry of a window: GTK application id, then StartupWMClass, then the class as an id,
    // then the program.
    std::optional<DesktopEntry> match(const WindowIdentity& identity) const;

private:
    // A folder read and its modification time then (none: it did not exist).
    struct Stamp {
        std::filesystem::path folder;
        std::optional<std::filesystem::file_time_type> modified;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    static std::vector<Stamp> stampsOf(const std::vector<std::filesystem::path>& folders);

    std::vector<DesktopEntry> entries_;
    InstalledTerminalEmulators terminalEmulators_;
    std::function<void(DesktopEntryIndex&)> extension_;
    std::vector<std::filesystem::path> dirs_;
    std::vector<Stamp> stamps_;
    std::filesystem::file_time_type readAt_;
};

// Reads one .desktop file; none unless it is a launchable, not hidden application entry.
std::optional<DesktopEntry> readDesktopEntry(const std::filesystem::path& file, std::string id);
// How many .desktop files this process has read so far, on any thread.
std::size_t desktopEntryFilesRead();

// The argument vector of an Exec line, split and quoted as GLib's launch of the entry would:
// field codes expand to shell-quoted values (%f %u one target, %F %U all, %d %n %D %N the folder
// and name of local files, %i "--icon" and the icon, %c the name, %k the file) and the line is
// split as g_shell_parse_argv splits it; targets no code took are added at the end. Our own
// arguments go before the targets of the first %f %F %u %U that stands as a word of its own,
// else at the end. A value inside quotes arrives as one shell-quoted word (see
// ExecLine::value). Never handed to a shell. None when the line does not parse.
std::optional<std::vector<std::string>> expandExec(const DesktopEntry& entry,
                                                   const std::vector<std::string>& arguments,
                                                   const std::vector<std::string>& targets);

} // namespace vantory
