/*
 * Launching asks the planner for a plan, writes the file that plan needs, if it has one, and then
 * suspends until the desktop has answered the open request; a failure at any of these steps ends
 * the launch with no title. Before a file is written, the slot is stamped in the shared launch
 * table and listed in the run's ledger. Clean-up reads both, so that it can tell files that have
 * just become needed from files whose slot is gone. A clean-up job carries copies of the paths and
 * shares ownership of the table and the ledger, so it can still run when the launcher no longer
 * exists.
 */
#include "app/TerminalLauncher.h"

#include "core/TerminalLaunchPlanner.h"
#include "core/Text.h"
#include "port/AtomicFile.h"
#include "port/FileSystem.h"
#include "port/RegularFile.h"

#include <variant>
#include <vector>

namespace vantory {

namespace fs = std::filesystem;
namespace TLP = TerminalLaunchPlanner;

namespace {

constexpr mode_t kScriptMode = 0700;
constexpr mode_t kConfigurationMode = 0600;
constexpr Seconds kWarpConfigurationSettle{0.12};
// Far above any script or configuration this program writes.
constexpr std::size_t kMaximumLaunchFileBytes = 16 * 1024 * 1024;

// Like mkdir -p, but every folder it makes is private to the user.
bool makeFolders(const fs::path& folder) {
    std::error_code ec;
    if (folder.empty()) return false;
    if (fs::is_directory(folder, ec)) return true;
    const fs::path parent = folder.parent_path();
    // The recursion ends at a folder that exists, at a root (its parent is itself) or at a
    // relative path of one part (its parent is empty). With only /a present, /a/b/c makes /a/b
    // first and then /a/b/c.
    if (!parent.empty() && parent != folder && !makeFolders(parent)) return false;
    const auto error = makePrivateFolder(folder);
    // Another instance may make the folder between the check above and this call. That counts as
    // success, but only if what stands there now is a folder and not a file.
    return !error || (error == std::errc::file_exists && fs::is_directory(folder, ec));
}

// A launch configuration lives in the terminal's folder, where anything may stand in its place.
std::optional<std::string> readWhole(const fs::path& path) {
    auto read = readRegularFile(path, kMaximumLaunchFileBytes);
    if (!read) return std::nullopt;
    return std::move(read.bytes);
}

// A URL the desktop can be handed: something before "://" and no white space or controls.
bool isValidURL(std::string_view url) {
    const auto sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0) return false;
    // The bytes are read as unsigned because those of non-ASCII text could otherwise be negative
    // and would fall under the 0x20 test.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

// No result: the launch was cancelled before the desktop answered.
bool succeeded(const std::optional<OpenResult>& result) {
    return result && std::holds_alternative<RunningApplication>(*result);
}

// The slots that other runs still at work listed; the lists of runs that are over are emptied
// (and then removed).
std::set<Uuid> slotsOfOtherRuns(const fs::path& runs, const RunLedger* own) {
    std::set<Uuid> slots;
    const auto visit = [&](const fs::path& list, bool running) {
        std::error_code ec;
        std::vector<fs::path> entries;
        // The entries are collected before they are removed, because removing while iterating
        // leaves it open what the iterator still sees.
        for (fs::directory_iterator it(list, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(it->path());
        for (const auto& entry : entries) {
            // In the list of a running instance the file name itself is the slot's identifier; a
            // name that does not parse as one is passed over.
            if (!running)
                fs::remove(entry, ec);
            else if (auto id = Uuid::parse(entry.filename().string()))
                slots.insert(*id);
        }
    };
    RunLedger::visitLists(runs, own ? own->entries() : fs::path(), visit);
    return slots;
}

} // namespace

TerminalLauncher::TerminalLauncher(Workspace& workspace, fs::path homeDirectory,
                                   const fs::path& applicationSupport)
    : workspace_(workspace), home_(std::move(homeDirectory)),
      launchers_(applicationSupport / "Vantory" / "Launchers") {}

const fs::path& TerminalLauncher::launchersDirectory() {
    if (!launchersMade_) {
        // The flag is set whatever the outcome, so the folder is tried once here. writeIfChanged
        // makes missing folders again before each write.
        launchersMade_ = true;
        makeFolders(launchers_); // a failure shows later, when a write fails
    }
    return launchers_;
}

LaunchFileWriteResult TerminalLauncher::writeIfChanged(const fs::path& path,
                                                       std::string_view contents, mode_t mode) {
    if (!makeFolders(path.parent_path())) return LaunchFileWriteResult::failed;
    // When the read yields nothing, the text counts as changed and the file is written anew.
    if (auto existing = readWhole(path); existing && *existing == contents) {
        // Takes away what the mode does not allow, never adds.
        std::error_code ec;
        // For mode 0600, a file with 0644 has the surplus 0044 and is set to 0644 & 0600 = 0600. A
        // file with 0400 has no surplus and stays as it is.
        const auto perms = fs::status(path, ec).permissions() & fs::perms::all;
        if (!ec && (perms & ~fs::perms(mode)) != fs::perms::none)
            fs::permissions(path, perms & fs::perms(mode), ec);
        return LaunchFileWriteResult::unchanged;
    }
    // The call returns an error, so a true value here means that the write failed.
    if (writeFileAtomically(path, contents, mode)) return LaunchFileWriteResult::failed;
    return LaunchFileWriteResult::written;
}

bool TerminalLauncher::writeExecutableScript(const fs::path& path, std::string_view contents) {
    if (writeIfChanged(path, contents, kScriptMode) == LaunchFileWriteResult::failed) return false;
    std::error_code ec;
    // writeIfChanged only takes rights away: a script with the right text but rights 0600 would
    // stay impossible to run. The mode is therefore set outright, and a failure to set it fails
    // the launch.
    fs::permissions(path, fs::perms(kScriptMode), ec);
    return !ec;
}

// The slot is taken by value so that the coroutine's frame keeps it through the suspensions, and
// because its folder may be replaced below. The launcher itself is not kept alive by the frame and
// has to outlast the launch.
Task<std::optional<std::string>> TerminalLauncher::launch(LayoutSlot slot, bool activates) {
    if (!terminalAppKind(slot.bundleID)) co_return std::nullopt;
    {
        // The stamp has to be in place before any file is written: a clean-up job that takes the
        // mutex later then sees it and keeps the files. The block ends the lock early, so it is
        // never held across a co_await.
        std::lock_guard lock(launches_->mutex);
        launches_->launchedAt[slot.id] = launches_->lists;
    }
    listLaunch(slot.id);
    const std::string home = home_.string();

    // A folder that exists as stored is used as stored: one picked in the folder dialog may end
    // in a blank. Otherwise the typed text, trimmed; a folder that is gone must not stop the
    // session: it starts at home instead.
    std::optional<std::string> exactFolder;
    // A missing or blank folder is left for the planner to resolve.
    if (slot.workingDirectory && !text::isBlank(*slot.workingDirectory)) {
        std::error_code ec;
        const auto asStored = TLP::resolvedWorkingDirectory(*slot.workingDirectory, home, false);
        if (fs::is_directory(asStored, ec))
            exactFolder = asStored;
        else if (!fs::is_directory(TLP::resolvedWorkingDirectory(slot.workingDirectory, home), ec))
            slot.workingDirectory = home;
    }
    // The exact folder travels beside the slot, because the slot still holds the typed text and
    // the planner could not tell from it that the untrimmed form exists.
    const auto plan = TLP::plan(slot, home, launchersDirectory().string(), exactFolder);
    if (!plan) co_return std::nullopt;

    OpenConfiguration configuration;
    configuration.activates = activates;
    configuration.hides = false;

    if (const auto* p = std::get_if<CommandScriptPlan>(&*plan)) {
        if (!writeExecutableScript(p->scriptPath, p->scriptContents)) co_return std::nullopt;
        configuration.workingDirectory =
            exactFolder.value_or(TLP::resolvedWorkingDirectory(slot.workingDirectory, home));
        const auto app = workspace_.applicationPath(slot.bundleID);
        if (!app) co_return std::nullopt;
        // The callback may capture by reference: the plan, the application path and the
        // configuration live in the coroutine's frame, which stays in place while it is suspended.
        const auto result =
            co_await awaitCallback<OpenResult>([&](std::function<void(OpenResult)> resume) {
                workspace_.openDocuments({p->scriptPath}, *app, configuration, std::move(resume));
            });
        if (!succeeded(result)) co_return std::nullopt;
        co_return p->windowTitle;
    }

    if (const auto* p = std::get_if<WarpLaunchConfigPlan>(&*plan)) {
        // Launching again with the same text gives "unchanged" and so skips the settling pause of
        // 0.12 seconds further down.
        const auto written = writeIfChanged(p->yamlPath, p->yamlContents, kConfigurationMode);
        if (written == LaunchFileWriteResult::failed) co_return std::nullopt;
        if (!isValidURL(p->launchURI)) co_return std::nullopt;
        // Warp reads a new configuration from disk; give it a moment to see the file.
        if (written == LaunchFileWriteResult::written) co_await sleep(kWarpConfigurationSettle);
        const auto result =
            co_await awaitCallback<OpenResult>([&](std::function<void(OpenResult)> resume) {
                workspace_.openURLWithConfiguration(p->launchURI, configuration, std::move(resume));
            });
        if (!succeeded(result)) co_return std::nullopt;
        co_return p->windowTitle;
    }

    // This plan has no file to write, so there is nothing to wait for, and the title to look for
    // is the slot's application name.
    if (const auto* p = std::get_if<WarpNewWindowURIPlan>(&*plan)) {
        if (!isValidURL(p->uri)) co_return std::nullopt;
        const auto result =
            co_await awaitCallback<OpenResult>([&](std::function<void(OpenResult)> resume) {
                workspace_.openURLWithConfiguration(p->uri, configuration, std::move(resume));
            });
        if (!succeeded(result)) co_return std::nullopt;
        co_return slot.appName;
    }

    // The last plan type is taken without a test. A new type in the variant needs its own branch
    // above, or std::get throws here.
    const auto& ghostty = std::get<GhosttyNewWindowPlan>(*plan);
    const auto app = workspace_.applicationPath(slot.bundleID);
    if (!app) co_return std::nullopt;
    configuration.createsNewApplicationInstance = true;
    // Here the folder goes in as a command-line argument and not through the configuration's
    // working directory as in the script plan.
    configuration.arguments = {"--working-directory=" + ghostty.workingDirectory};
    if (ghostty.scriptPath && ghostty.scriptContents) {
        if (!writeExecutableScript(*ghostty.scriptPath, *ghostty.scriptContents))
            co_return std::nullopt;
        // The script path has to come directly after "-e". Without a script the instance is
        // started with the folder alone.
        configuration.arguments.push_back("-e");
        configuration.arguments.push_back(*ghostty.scriptPath);
    }
    const auto result =
        co_await awaitCallback<OpenResult>([&](std::function<void(OpenResult)> resume) {
            workspace_.openApplication(*app, configuration, std::move(resume));
        });
    if (!succeeded(result)) co_return std::nullopt;
    co_return ghostty.windowTitle;
}

std::pair<std::string, std::string> TerminalLauncher::preferredTerminal() {
    // The order is the preference, and the first application found wins. The last entry is
    // returned even when none is found, so its index in the final return has to follow any change
    // to this list.
    static const std::pair<std::string, std::string> kCandidates[] = {
        {"dev.warp.Warp-Stable", "Warp"},
        {"dev.warp.Warp-Preview", "Warp Preview"},
        {"com.apple.Terminal", "Terminal"},
    };
    for (const auto& candidate : kCandidates)
        if (workspace_.applicationPath(candidate.first)) return candidate;
    return kCandidates[2];
}

void TerminalLauncher::removeStaleFiles(const fs::path& folder, const std::set<Uuid>& activeIDs,
                                        std::string_view extension) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    // Names are gathered first and removed afterwards, so that the removals cannot disturb the
    // iteration.
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        names.push_back(it->path().filename().string());
    }
    for (const auto& name : TLP::staleLauncherFileNames(names, activeIDs, extension)) {
        const fs::path entry = folder / name;
        // symlink_status describes the entry itself. With status, a link to a folder would look
        // like a folder and be left behind.
        const auto status = fs::symlink_status(entry, ec);
        if (ec) continue;
        // The Warp folders belong to the terminal: never take a folder, never follow a link.
        if (fs::is_regular_file(status) || fs::is_symlink(status)) fs::remove(entry, ec);
    }
}

const std::shared_ptr<RunLedger>& TerminalLauncher::ledger() {
    // None when the folder cannot take it: launches then go unlisted.
    if (!std::exchange(ledgerOpened_, true))
        ledger_ = RunLedger::open(launchersDirectory() / "Runs");
    return ledger_;
}

void TerminalLauncher::listLaunch(const Uuid& slotID) {
    if (!ledger()) return;
    // The record is the file's name, which slotsOfOtherRuns in another instance parses back into
    // an identifier; the content is not used.
    const fs::path entry = ledger_->entries() / slotID.toString();
    makeEmptyFile(entry); // there already when the slot was launched before
}

void TerminalLauncher::cleanUp(const fs::path& launchers, const fs::path& home,
                               const std::set<Uuid>& activeSlotIDs, Launches* launches,
                               std::uint64_t list, const RunLedger* ledger) {
    // Declared outside the block below so that it still holds the mutex during the removals. It
    // stays empty when no launch table is given.
    std::unique_lock<std::mutex> lock;
    std::set<Uuid> keptAlso;
    if (launches) {
        lock = std::unique_lock(launches->mutex);
        // For the job of list 3, a slot stamped 3 was launched after that list was taken and is
        // kept. One stamped 2 was launched before it, so the list itself decides.
        for (const auto& [id, launchedAt] : launches->launchedAt)
            if (launchedAt >= list && !activeSlotIDs.contains(id)) keptAlso.insert(id);
    }
    // Slots another running instance launched are its own to clean up; the lists of runs that
    // are over are dropped.
    keptAlso.merge(slotsOfOtherRuns(launchers / "Runs", ledger));
    // The caller's set is used directly unless there is something to add, which saves a copy in
    // the plain case.
    const std::set<Uuid>* kept = &activeSlotIDs;
    if (!keptAlso.empty()) {
        keptAlso.insert(activeSlotIDs.begin(), activeSlotIDs.end());
        kept = &keptAlso;
    }
    removeStaleFiles(launchers, *kept, TLP::scriptExtension);
    for (auto kind : {TerminalAppKind::warp, TerminalAppKind::warpPreview})
        removeStaleFiles(home / std::string(*launchConfigurationsPath(kind)), *kept,
                         TLP::launchConfigurationExtension);
}

// With no launch table, stamps are not consulted: for the slots of this run the given set alone
// decides, so it has to contain those being launched.
void TerminalLauncher::cleanUpStaleLaunchers(const std::set<Uuid>& activeSlotIDs) {
    cleanUp(launchersDirectory(), home_, activeSlotIDs, nullptr, 0, ledger().get());
}

std::function<void(const std::set<Uuid>&)> TerminalLauncher::staleLauncherCleanUp() {
    std::uint64_t list = 0;
    {
        std::lock_guard lock(launches_->mutex);
        // The count is raised under the mutex, so a launch that follows is stamped with at least
        // this number and passes the check in cleanUp.
        list = ++launches_->lists;
    }
    // The ledger is opened here, on the calling thread, so the job does not touch the launcher's
    // lazily set members. The shared launch table keeps its mutex alive as long as the job exists.
    return [launchers = launchers_, home = home_, launches = launches_, list,
            ledger = ledger()](const std::set<Uuid>& ids) {
        cleanUp(launchers, home, ids, launches.get(), list, ledger.get());
    };
}

} // namespace vantory
