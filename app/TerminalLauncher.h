#pragma once

// Opens the terminal session of a slot: writes its launcher script or Warp launch configuration
// when the text changed and hands it to the terminal; prunes the files of slots that are gone.
// Files live under the folders handed in: the launchers in "Vantory/Launchers" under the data
// folder, Warp's configurations under the home folder. They can hold tokens in their commands,
// so they are private to the user from the moment they exist.

#include "core/Uuid.h"
#include "core/WorkspaceModel.h"
#include "port/Task.h"
#include "port/Workspace.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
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

private:
    Workspace& workspace_;
    std::filesystem::path home_;
    std::filesystem::path launchers_;
    bool launchersMade_ = false;
};

} // namespace vantory
