#pragma once

// Opens the terminal session of a slot: writes its launcher script or Warp launch configuration
// when the text changed and hands it to the terminal; prunes the files of slots that are gone.
// Files live under the folders handed in: the launchers in "Vantory/Launchers" under the data
// folder, Warp's configurations under the home folder. They can hold tokens in their commands,
// so they are private to the user from the moment they exist.
//
// Instances on other displays share these folders. Each run lists the slots it launched in a
// RunLedger ("Vantory/Launchers/Runs"), so that one run's clean-up keeps the files of slots
// another running instance launched; the lists of runs that are over are dropped by the next
// clean-up.

#include "app/RunLedger.h"
#include "core/Uuid.h"
#include "core/WorkspaceModel.h"
#include "port/AtomicFile.h"
#include "port/Task.h"
#include "port/Workspace.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace vantory {

enum class LaunchFileWriteResult { unchanged, written, failed };

class TerminalLauncher {
public:
    TerminalLauncher(Workspace& workspace, std::filesystem::path homeDirectory,
                     const std::filesystem::path& applicationSupport);

    // "Vantory/Launchers" under the data folder, made (0700) on first use.
    const std::filesystem::path& launchersDirectory();

    // The window title to wait for, or nullopt when nothing could be launched.
    Task<std::optional<std::string>> launch(LayoutSlot slot, bool activates);

    // Writes only when the text differs, through a temporary file that has mode before it is
    // moved into place; missing folders are made 0700. An unchanged file with wider rights than
    // mode is narrowed to them.
    static LaunchFileWriteResult writeIfChanged(const std::filesystem::path& path,
                                                std::string_view contents, mode_t mode = 0600);
    // The script in place with mode 0700 (also when its text was unchanged).
    static bool writeExecutableScript(const std::filesystem::path& path, std::string_view contents);

    // The terminal new terminal presets use: bundle identifier and name.
    std::pair<std::string, std::string> preferredTerminal();

    // Removes the regular files and links (never followed) of one folder that are named like
    // ours with the extension and belong to no active slot; folders are never removed.
    static void removeStaleFiles(const std::filesystem::path& folder,
                                 const std::set<Uuid>& activeIDs, std::string_view extension);
    // The launchers, then Warp's and Warp Preview's configurations.
    void cleanUpStaleLaunchers(const std::set<Uuid>& activeSlotIDs);
    // The same clean-up as a job for another thread, made on the main thread when the list of
    // slots is taken, and given the slots of that list where it runs. The job holds no reference
    // to the launcher. A slot this launcher starts to launch after the list was taken may be
    // newer than the list: its files are kept.
    std::function<void(const std::set<Uuid>& activeSlotIDs)> staleLauncherCleanUp();

private:
    // Which slots were launched since which list: shared with the clean-up jobs. A job holds the
    // mutex from its check to its last removal, so a launch that starts meanwhile writes its
    // files after them.
    struct Launches {
        std::mutex mutex;
        std::uint64_t lists = 0;                  // lists of slots taken so far
        std::map<Uuid, std::uint64_t> launchedAt; // slot -> lists taken before its last launch
    };
    static void cleanUp(const std::filesystem::path& launchers, const std::filesystem::path& home,
                        const std::set<Uuid>& activeSlotIDs, Launches* launches, std::uint64_t list,
                        const RunLedger* ledger);
    // This run's list of launched slots, opened on first use.
    const std::shared_ptr<RunLedger>& ledger();
    // Lists the slot in this run's ledger before its files are written.
    void listLaunch(const Uuid& slotID);

    Workspace& workspace_;
    std::filesystem::path home_;
    std::filesystem::path launchers_;
    bool launchersMade_ = false;
    std::shared_ptr<Launches> launches_ = std::make_shared<Launches>();
    std::shared_ptr<RunLedger> ledger_;
    bool ledgerOpened_ = false;
};

} // namespace vantory
