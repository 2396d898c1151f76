#pragma once

// A Chromium browser's profiles for the Studio's picker, read from the browser's own files in its
// data folder or in a folder the user granted; and the start of a browser slot's session, by
// opening the browser or, when it runs, by handing its own executable the arguments.

#include "core/BrowserProfiles.h"
#include "core/ChromiumBrowserKind.h"
#include "core/WorkspaceModel.h"
#include "port/BrowserDataFolders.h"
#include "port/FolderBookmarks.h"
#include "port/FolderChooser.h"
#include "port/Processes.h"

#include "port/Settings.h"
#include "port/Task.h"
#include "port/Workspace.h"
#include <functional>
#include <memory>

#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace vantory {

// A permission refusal (as opposed to anything else that makes a read fail).
bool isPermissionError(const std::error_code& error);

// How the launcher reads files; tests replace it to refuse reads the way the system would.
struct ProfileFileReader {
    // The file's bytes, or the error that stopped the read.
    std::function<std::optional<std::string>(const std::string& path, std::error_code& error)>
        readFile;
    // The names of the folder's direct entries, hidden ones left out.
    std::function<std::optional<std::vector<std::string>>(const std::string& folder,
                                                          std::error_code& error)>
        listFolder;
    static ProfileFileReader real();
};

struct BrowserLauncherServices {
    Workspace& workspace;
    Applications& applications;
    Processes& processes;
    Settings& settings;
    BrowserDataFolders& dataFolders;
    FolderChooser& folderChooser;
    FolderBookmarks& bookmarks;
};

class BrowserLauncher {
public:
    explicit BrowserLauncher(BrowserLauncherServices services,
                             ProfileFileReader reader = ProfileFileReader::real());

    // The user-defaults key of the bookmark of a granted data folder.
    static std::string bookmarkKey(ChromiumBrowserKind kind);

    BrowserProfileLoadResult loadProfiles(std::string_view bundleID);
    // Asks the user for the data folder, remembers it, and hands what it holds to done (a plain
    // scan when the user cancels). done runs later, and not at all once the launcher is gone.
    void requestProfileAccess(std::string_view bundleID,
                              std::function<void(BrowserProfileLoadResult)> done);

    std::optional<std::string> defaultDataFolder(ChromiumBrowserKind kind);
    std::optional<std::string> resolveFolderBookmark(ChromiumBrowserKind kind);
    BrowserProfileLoadResult loadProfilesFromDataFolder(const std::string& folder);

    // True when the browser was asked to act. It does not wait for a window.
    Task<bool> launchBrowser(LayoutSlot slot, bool newWindow, bool activates);
    // Runs the browser's executable once more for the running browser and watches it for 1.5 s:
    // false when it could not start or exited with an error within that time.
    Task<bool> runIPCCommand(std::string executable, std::vector<std::string> arguments);

private:
    BrowserLauncherServices services_;
    ProfileFileReader reader_;
    // Answers of the folder dialog hold it weakly.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace vantory
