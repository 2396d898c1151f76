/*
 * Maps terminal emulators to the arguments that open them in a folder or with a command, and keeps
 * a process-wide list of the installed ones. The fixed table is searched by desktop id or by
 * program name, and terminalEmulatorArguments turns an entry into an argument list. Separately,
 * each TerminalEmulatorPublication contributes its own set of emulators; publishing or destroying
 * one rebuilds a merged map under a mutex. Readers get that map as a shared snapshot.
 */
#include "core/TerminalEmulators.h"

#include "core/TerminalScripts.h"
#include "core/Text.h"

#include <algorithm>
#include <mutex>

namespace vantory {

namespace {
using F = TerminalEmulatorDriving::Folder;
using C = TerminalEmulatorDriving::Command;
} // namespace

// Built once on first use and never changed, so the pointers the two lookups return stay valid.
// Desktop ids must be written here in lower case, because the lookup lowercases its argument and
// then compares exactly.
const std::vector<TerminalEmulatorDriving>& knownTerminalEmulators() {
    // Each emulator's own options, as its manual gives them. An emulator that stops reading its
    // options at the command ("-e" of xterm, urxvt and st) gets the command last.
    static const std::vector<TerminalEmulatorDriving> known{
        {"xterm",
         {"debian-xterm", "debian-uxterm", "xterm", "uxterm"},
         {"xterm", "uxterm", "lxterm", "koi8rxterm"},
         {},
         F::none,
         {},
         C::words,
         "-e"},
        {"gnome-terminal",
         {"org.gnome.terminal", "gnome-terminal"},
         {"gnome-terminal", "gnome-terminal.wrapper", "gnome-terminal.real"},
         {},
         F::joined,
         "--working-directory=",
         C::words,
         "--"},
        {"kgx",
         {"org.gnome.console", "kgx"},
         {"kgx"},
         {},
         F::joined,
         "--working-directory=",
         C::words,
         "--"},
        {"konsole",
         {"org.kde.konsole", "konsole", "kde4-konsole"},
         {"konsole"},
         {},
         F::separate,
         "--workdir",
         C::words,
         "-e"},
        {"xfce4-terminal",
         {"xfce4-terminal", "org.xfce.terminal"},
         {"xfce4-terminal", "xfce4-terminal.wrapper"},
         {},
         F::joined,
         "--working-directory=",
         C::words,
         "-x"},
        {"mate-terminal",
         {"mate-terminal"},
         {"mate-terminal", "mate-terminal.wrapper"},
         {},
         F::joined,
         "--working-directory=",
         C::words,
         "-x"},
        {"alacritty",
         {"alacritty", "com.alacritty.alacritty"},
         {"alacritty"},
         {},
         F::separate,
         "--working-directory",
         C::words,
         "-e"},
        {"kitty", {"kitty"}, {"kitty"}, {}, F::separate, "--directory", C::words, {}},
        {"terminator",
         {"terminator"},
         {"terminator"},
         {},
         F::joined,
         "--working-directory=",
         C::words,
         "-x"},
        {"tilix",
         {"com.gexperts.tilix", "tilix"},
         {"tilix"},
         {},
         F::joined,
         "--working-directory=",
         C::text,
         "-e"},
        {"urxvt",
         {"rxvt-unicode", "urxvt", "urxvtc"},
         {"urxvt", "rxvt-unicode", "urxvtc", "urxvt256c"},
         {},
         F::separate,
         "-cd",
         C::words,
         "-e"},
        {"st", {"st", "st-256color"}, {"st"}, {}, F::none, {}, C::words, "-e"},
        {"wezterm",
         {"org.wezfurlong.wezterm", "wezterm"},
         {"wezterm"},
         {"start"},
         F::separate,
         "--cwd",
         C::words,
         "--"},
        {"foot",
         {"foot", "org.codeberg.dnkl.foot", "footclient", "org.codeberg.dnkl.footclient"},
         {"foot", "footclient"},
         {},
         F::joined,
         "--working-directory=",
         C::words,
         {}},
    };
    return known;
}

const TerminalEmulatorDriving* terminalEmulatorForDesktopId(std::string_view desktopId) {
    const std::string lower = text::asciiLowercased(desktopId);
    for (const auto& t : knownTerminalEmulators())
        if (std::ranges::find(t.desktopIds, lower) != t.desktopIds.end()) return &t;
    return nullptr;
}

// Compares exactly, case included. The entries are bare program names, so a full path finds
// nothing.
const TerminalEmulatorDriving* terminalEmulatorForProgram(std::string_view program) {
    for (const auto& t : knownTerminalEmulators())
        if (std::ranges::find(t.programs, program) != t.programs.end()) return &t;
    return nullptr;
}

namespace {

// The mutex guards all the other members. bySource holds what each source last published, and
// merged is derived from it. merged starts as an empty map, so readers never get a null pointer.
struct Publications {
    std::mutex mutex;
    std::uint64_t next = 0;
    std::map<std::uint64_t, InstalledTerminalEmulators> bySource;
    std::shared_ptr<const InstalledTerminalEmulators> merged =
        std::make_shared<const InstalledTerminalEmulators>();

    // Under the mutex.
    void merge() {
        // A new map is built instead of editing the old one, because readers may still hold the
        // old one without the lock. They keep a consistent view until they ask again.
        auto all = std::make_shared<InstalledTerminalEmulators>();
        // Sources are visited by ascending id, and insert leaves a key that is already there
        // alone. For an emulator published twice, the source created first therefore wins.
        for (const auto& [id, emulators] : bySource)
            all->insert(emulators.begin(), emulators.end());
        merged = std::move(all);
    }
};

// Never destroyed: a source may go during the program's exit, after a static would be gone.
Publications& publications() {
    static auto* p = new Publications;
    return *p;
}

} // namespace

// Only takes a number; the source adds nothing to the merged map until it publishes. Numbers are
// not reused, so a later source cannot take over an earlier one's entry.
TerminalEmulatorPublication::TerminalEmulatorPublication() {
    auto& p = publications();
    std::lock_guard lock(p.mutex);
    id_ = p.next++;
}

// A source that never published has nothing to erase, and the merged map is then left as it is.
TerminalEmulatorPublication::~TerminalEmulatorPublication() {
    auto& p = publications();
    std::lock_guard lock(p.mutex);
    if (p.bySource.erase(id_) != 0) p.merge();
}

// Replaces everything this source published before, so an emulator missing from the new set
// disappears unless another source has it. The ids are lowercased before the lock is taken, which
// keeps the locked part short.
void TerminalEmulatorPublication::publish(InstalledTerminalEmulators emulators) {
    InstalledTerminalEmulators lower;
    for (auto& [id, driving] : emulators)
        lower.emplace(text::asciiLowercased(id), driving);
    auto& p = publications();
    std::lock_guard lock(p.mutex);
    p.bySource[id_] = std::move(lower);
    p.merge();
}

// The lock covers only the copying of the pointer. The map behind it is immutable, so the caller
// can read it without locking, however long it is kept.
std::shared_ptr<const InstalledTerminalEmulators> publishedTerminalEmulators() {
    auto& p = publications();
    std::lock_guard lock(p.mutex);
    return p.merged;
}

// The order is fixed: leading words, folder, command. For wezterm, the folder "/tmp" and the
// command "htop" give "start", "--cwd", "/tmp", "--", "htop". The emulator's own program is not
// part of the list.
std::vector<std::string> terminalEmulatorArguments(const TerminalEmulatorDriving& driving,
                                                   const std::optional<std::string>& folder,
                                                   const std::vector<std::string>& command) {
    std::vector<std::string> args(driving.leading.begin(), driving.leading.end());
    // An emulator with Folder::none, such as xterm, gets no folder argument, and the caller is not
    // told that the folder was dropped.
    if (folder && !folder->empty()) {
        if (driving.folder == F::joined) {
            args.push_back(std::string(driving.folderOption) + *folder);
        } else if (driving.folder == F::separate) {
            args.emplace_back(driving.folderOption);
            args.push_back(*folder);
        }
    }
    // Returning here keeps the command option out when no command follows it.
    if (command.empty()) return args;
    // kitty and foot have no such option; their command words follow directly.
    if (!driving.commandOption.empty()) args.emplace_back(driving.commandOption);
    // Here the command travels as a single argument. Each word is quoted before joining, so that a
    // word containing spaces is still one word when the line is split again.
    if (driving.command == C::text) {
        std::string line;
        for (const auto& word : command)
            line += (line.empty() ? "" : " ") + TerminalLaunchPlanner::shellQuoted(word);
        args.push_back(std::move(line));
    } else {
        args.insert(args.end(), command.begin(), command.end());
    }
    return args;
}

} // namespace vantory
