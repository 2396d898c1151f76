/*
 * Finds a Chromium browser's profiles and starts browser sessions through the injected services. A
 * profile load turns the bundle identifier into a browser kind, tries the folder the user granted
 * earlier, then the default data folder; within a folder, the "Local State" file comes first and
 * the profile folders' own "Preferences" files second. Asking for access stores a bookmark under a
 * key per browser kind, which later loads resolve again. A launch either opens the application or,
 * when it already runs, spawns its executable with the same arguments and watches that child
 * briefly.
 */
#include "app/BrowserLauncher.h"

#include "core/BrowserLaunchPlanner.h"
#include "port/RegularFile.h"

#include <algorithm>
#include <filesystem>

namespace vantory {

namespace fs = std::filesystem;
namespace BLP = BrowserLaunchPlanner;

namespace {

constexpr Seconds kSecondProcessWatch{1.5};
// A browser's "Local State" of many profiles stays far below this.
constexpr std::size_t kMaximumProfileFileBytes = 64 * 1024 * 1024;

BrowserProfileLoadResult notFound() {
    return {{}, BrowserProfileLoadIssue::notFound()};
}

std::string joined(const std::string& folder, std::string_view name) {
    return (fs::path(folder) / std::string(name)).string();
}

// Runs the read with the folder's access opened, when it can be.
template <typename Read>
BrowserProfileLoadResult withAccess(FolderBookmarks& bookmarks, const std::string& folder,
                                    Read read) {
    // The read finishes before access is given back, and access is given back only when it was
    // really started, so starts and stops stay paired. When it could not be started the read still
    // runs, and its own error tells whether the folder was refused.
    const bool started = bookmarks.startAccessing(folder);
    auto result = read();
    if (started) bookmarks.stopAccessing(folder);
    return result;
}

} // namespace

// The system reports a refusal as either of two codes, and both must count: a code left out here
// would show the user "not found" instead of the offer to grant access.
bool isPermissionError(const std::error_code& error) {
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

ProfileFileReader ProfileFileReader::real() {
    ProfileFileReader r;
    r.readFile = [](const std::string& path, std::error_code& error) -> std::optional<std::string> {
        // Another program's file: a pipe or a huge file in its place is refused, not waited on.
        auto read = readRegularFile(path, kMaximumProfileFileBytes);
        if (!read) {
            error = read.error;
            return std::nullopt;
        }
        return std::move(read.bytes);
    };
    r.listFolder = [](const std::string& folder,
                      std::error_code& error) -> std::optional<std::vector<std::string>> {
        fs::directory_iterator it(folder, error);
        if (error) return std::nullopt;
        std::vector<std::string> names;
        for (; it != fs::directory_iterator(); it.increment(error)) {
            if (error) return std::nullopt;
            auto name = it->path().filename().string();
            if (!name.starts_with('.')) names.push_back(std::move(name));
        }
        return names;
    };
    return r;
}

BrowserLauncher::BrowserLauncher(BrowserLauncherServices services, ProfileFileReader reader)
    : services_(services), reader_(std::move(reader)) {}

// Each browser kind has its own key, so granting a folder for one browser leaves the grants of the
// others alone.
std::string BrowserLauncher::bookmarkKey(ChromiumBrowserKind kind) {
    return "browserProfileDirBookmark." + std::string(rawValue(kind));
}

std::optional<std::string> BrowserLauncher::defaultDataFolder(ChromiumBrowserKind kind) {
    return services_.dataFolders.dataFolder(kind);
}

// Gives the granted folder, or nothing when no bookmark is stored, the stored value is not a
// string, or it does not resolve. The caller then falls back to the default folder.
std::optional<std::string> BrowserLauncher::resolveFolderBookmark(ChromiumBrowserKind kind) {
    const std::string key = bookmarkKey(kind);
    const auto stored = services_.settings.value(key);
    if (!stored) return std::nullopt;
    const auto* data = std::get_if<std::string>(&*stored);
    if (!data) return std::nullopt;
    auto resolved = services_.bookmarks.resolveBookmark(*data);
    if (!resolved) return std::nullopt; // the stored bookmark stays
    // A stale bookmark has still resolved, so its folder is used either way. It is replaced in the
    // settings only when a fresh one can be made; otherwise the old one is kept for the next try.
    if (resolved->isStale)
        if (auto fresh = services_.bookmarks.createBookmark(resolved->folder))
            services_.settings.setString(key, *fresh);
    return resolved->folder;
}

// Tries two sources in turn and remembers in refused whether any read was denied. That flag
// matters only when no profile turns up: it then decides between asking for permission and
// reporting that nothing was found. The caller opens access to a granted folder first.
BrowserProfileLoadResult BrowserLauncher::loadProfilesFromDataFolder(const std::string& folder) {
    bool refused = false;
    std::error_code error;
    if (auto localState = reader_.readFile(joined(folder, "Local State"), error)) {
        auto list = BLP::profiles(*localState);
        // A "Local State" that was read but yields no profiles is not the final answer: the scan
        // of the profile folders below still gets its chance.
        if (!list.empty()) return {std::move(list), std::nullopt};
    } else {
        refused = isPermissionError(error);
    }

    error.clear();
    const auto entries = reader_.listFolder(folder, error);
    if (!entries) {
        // A refusal of "Local State" counts here too, even if listing the folder failed for
        // another reason.
        if (isPermissionError(error) || refused)
            return {{}, BrowserProfileLoadIssue::permissionRequired(folder)};
        return notFound();
    }
    std::vector<BrowserProfileInfo> found;
    for (const auto& name : *entries) {
        // "Default" and names such as "Profile 2" pass; "Guest Profile" or "Profile2" do not,
        // since the prefix includes the space.
        if (name != "Default" && !name.starts_with("Profile ")) continue;
        error.clear();
        auto preferences = reader_.readFile(joined(joined(folder, name), "Preferences"), error);
        if (!preferences) {
            // One refused profile does not end the scan, because others may still be readable.
            if (isPermissionError(error)) refused = true;
            continue;
        }
        if (auto profile = BLP::profile(*preferences, name)) found.push_back(std::move(*profile));
    }
    // Profiles that could be read win over a refusal: with one folder readable and two denied, the
    // result is a list of one and no issue.
    if (!found.empty()) return {BLP::sortedProfiles(std::move(found)), std::nullopt};
    if (refused) return {{}, BrowserProfileLoadIssue::permissionRequired(folder)};
    return notFound();
}

// The granted folder is tried first, but an empty result from it is discarded along with its
// issue, so what the caller sees then comes from the default folder.
BrowserProfileLoadResult BrowserLauncher::loadProfiles(std::string_view bundleID) {
    const auto kind = chromiumBrowserKind(bundleID);
    if (!kind) return notFound();
    const auto defaultFolder = defaultDataFolder(*kind);
    if (!defaultFolder) return notFound();
    if (auto granted = resolveFolderBookmark(*kind)) {
        auto result = withAccess(services_.bookmarks, *granted,
                                 [&] { return loadProfilesFromDataFolder(*granted); });
        if (!result.profiles.empty()) return result;
    }
    return loadProfilesFromDataFolder(*defaultFolder);
}

void BrowserLauncher::requestProfileAccess(std::string_view bundleID,
                                           std::function<void(BrowserProfileLoadResult)> done) {
    const auto kind = chromiumBrowserKind(bundleID);
    // An unsupported browser, or one without a data folder, is answered at once, before this
    // method returns and without a dialog.
    if (!kind) return done(notFound());
    const auto defaultFolder = defaultDataFolder(*kind);
    if (!defaultFolder) return done(notFound());

    const std::string name(displayName(*kind));
    FolderChooserOptions options;
    options.title = "Allow " + name + " Profiles";
    options.message =
        "Click Allow to let Pivora read your " + name + " profile names from this folder.";
    options.prompt = "Allow";
    options.initialFolder = *defaultFolder;
    options.canCreateFolders = false;
    services_.folderChooser.chooseFolder(
        options, [this, alive = std::weak_ptr<int>(alive_), id = std::string(bundleID),
                  kind = *kind, done = std::move(done)](std::optional<std::string> chosen) {
            // This check must come before any use of services_ or a method, since the dialog can
            // outlive the launcher that opened it.
            if (!alive.lock()) return;
            // Cancelling is not a failure: the usual load runs, so a folder granted earlier still
            // supplies its profiles.
            if (!chosen) return done(loadProfiles(id));
            if (auto bookmark = services_.bookmarks.createBookmark(*chosen))
                services_.settings.setString(bookmarkKey(kind), *bookmark);
            // The chosen folder is read even when no bookmark could be made for it; the grant is
            // then just not remembered. Unlike loadProfiles, this does not fall back to the
            // default folder.
            done(withAccess(services_.bookmarks, *chosen,
                            [&] { return loadProfilesFromDataFolder(*chosen); }));
        });
}

// The slot is taken by value because the coroutine may suspend, and a reference could by then
// point to a slot that is gone.
Task<bool> BrowserLauncher::launchBrowser(LayoutSlot slot, bool newWindow, bool activates) {
    if (!chromiumBrowserKind(slot.bundleID)) co_return false;
    const auto app = services_.workspace.applicationPath(slot.bundleID);
    if (!app) co_return false;
    auto arguments = BLP::launchArguments(slot.browserProfileDirectory, slot.startupURL, newWindow);

    const auto instances = runningApplications(services_.applications, slot.bundleID);
    // Only an instance with the regular activation policy counts as running. With nothing but
    // background helpers under the same identifier, the browser is opened as if it were not there.
    const bool running = std::any_of(instances.begin(), instances.end(), [](const auto& a) {
        return a.activationPolicy == ActivationPolicy::regular;
    });
    if (!running) {
        OpenConfiguration configuration;
        configuration.activates = activates;
        configuration.hides = false;
        configuration.arguments = std::move(arguments);
        // The lambda may capture by reference, as app and configuration live in the coroutine
        // frame across the wait. No result at all, or a result that holds anything but a running
        // application, counts as a failed launch.
        const auto result =
            co_await awaitCallback<OpenResult>([&](std::function<void(OpenResult)> resume) {
                services_.workspace.openApplication(*app, configuration, std::move(resume));
            });
        co_return result&& std::holds_alternative<RunningApplication>(*result);
    }
    const auto executable = services_.workspace.executablePath(*app);
    if (!executable) co_return false;
    co_return co_await runIPCCommand(*executable, std::move(arguments));
}

Task<bool> BrowserLauncher::runIPCCommand(std::string executable,
                                          std::vector<std::string> arguments) {
    const auto pid = services_.processes.spawn(executable, arguments, SpawnOptions{true});
    if (!pid) co_return false;
    // The watch blocks a worker, never the main thread. A child still running afterwards is
    // reaped by the processes service when it ends.
    Processes& processes = services_.processes;
    const Pid child = *pid;
    // The worker is given the processes service and the pid rather than this, so the watch does
    // not reach into the launcher from another thread.
    const auto watched = co_await background(
        [&processes, child] { return processes.waitForExit(child, kSecondProcessWatch); });
    // Cancelled while watching: the command's outcome is unknown.
    if (!watched) co_return false;
    const auto& status = *watched;
    // No status means the child was still running when the watch ended, which counts as success.
    // An exit with an error after 0.2 s gives false; a child still busy at 1.5 s gives true.
    co_return !status || status->succeeded();
}

} // namespace vantory
