/*
 * Plays the folder chooser, the browser data folders and the folder bookmarks from state that a
 * test sets up. A bookmark carries its folder in its own text, so resolving one means cutting off
 * the prefix and then checking the sets of unresolvable and stale folders.
 */
#include "sim/SimulatedBrowserData.h"

namespace vantory {

namespace {
constexpr std::string_view kBookmarkPrefix = "bookmark:";
}

void SimulatedBrowserData::setDataFolder(ChromiumBrowserKind kind,
                                         std::optional<std::string> folder) {
    if (folder)
        folders_[kind] = std::move(*folder);
    else
        folders_.erase(kind);
}

void SimulatedBrowserData::queueChooserAnswer(std::optional<std::string> folder) {
    answers_.push_back(std::move(folder));
}

std::optional<std::string> SimulatedBrowserData::dataFolder(ChromiumBrowserKind kind) {
    auto it = folders_.find(kind);
    if (it == folders_.end()) return std::nullopt;
    return it->second;
}

void SimulatedBrowserData::chooseFolder(const FolderChooserOptions& options, Answer answer) {
    chooserRequests_.push_back(options);
    if (hold_) {
        // No scripted answer is taken yet, so one queued while the dialog is open still counts.
        held_.push_back(std::move(answer));
        return;
    }
    std::optional<std::string> folder;
    if (!answers_.empty()) {
        folder = std::move(answers_.front());
        answers_.erase(answers_.begin());
    }
    answer(std::move(folder));
}

void SimulatedBrowserData::answerHeldChooser() {
    if (held_.empty()) return;
    // The callback leaves the queue before it runs, so it can open another chooser without
    // disturbing the held ones.
    auto answer = std::move(held_.front());
    held_.erase(held_.begin());
    std::optional<std::string> folder;
    if (!answers_.empty()) {
        folder = std::move(answers_.front());
        answers_.erase(answers_.begin());
    }
    answer(std::move(folder));
}

std::optional<std::string> SimulatedBrowserData::createBookmark(const std::string& folder) {
    log_.push_back("create " + folder);
    if (creationFails_) return std::nullopt;
    // Staleness belongs to the folder, not to one bookmark, so earlier bookmarks of this folder
    // read as fresh again too.
    stale_.erase(folder);
    return std::string(kBookmarkPrefix) + folder;
}

std::optional<ResolvedFolderBookmark>
SimulatedBrowserData::resolveBookmark(std::string_view bookmark) {
    if (!bookmark.starts_with(kBookmarkPrefix)) return std::nullopt;
    std::string folder(bookmark.substr(kBookmarkPrefix.size()));
    if (unresolvable_.contains(folder)) return std::nullopt;
    // Read before the folder is moved into the result. A stale bookmark still resolves.
    const bool stale = stale_.contains(folder);
    return ResolvedFolderBookmark{std::move(folder), stale};
}

bool SimulatedBrowserData::startAccessing(const std::string& folder) {
    log_.push_back("start " + folder);
    open_.insert(folder);
    return true;
}

void SimulatedBrowserData::stopAccessing(const std::string& folder) {
    log_.push_back("stop " + folder);
    // Erasing by iterator removes one entry, while erasing by value would remove them all: two
    // starts and one stop must leave one access open.
    if (auto it = open_.find(folder); it != open_.end()) open_.erase(it);
}

} // namespace vantory
