#pragma once

// The browsers' data folders, the folder chooser and folder bookmarks of the simulated desktop.
// Data folders are real folders a test names (usually under a temporary folder), so the
// program reads real files; the chooser answers what the test scripted; bookmarks are
// "bookmark:" + folder and can be made to fail or to read as stale.

#include "port/BrowserDataFolders.h"
#include "port/FolderBookmarks.h"
#include "port/FolderChooser.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vantory {

class SimulatedBrowserData final : public BrowserDataFolders,
                                   public FolderChooser,
                                   public FolderBookmarks {
public:
    // ---- Test controls
    void setDataFolder(ChromiumBrowserKind kind, std::optional<std::string> folder);
    // The next chooser dialogs answer these, in order; without an answer left, they cancel.
    void queueChooserAnswer(std::optional<std::string> folder);
    // While held, the dialog stays open (its answer waits) until answerHeldChooser, as a real
    // dialog stays while the user looks for the folder.
    void holdChooserAnswers(bool hold) { hold_ = hold; }
    void answerHeldChooser();
    const std::vector<FolderChooserOptions>& chooserRequests() const { return chooserRequests_; }
    void setBookmarkCreationFails(bool fails) { creationFails_ = fails; }
    // Bookmarks of this folder stop resolving.
    void setUnresolvable(const std::string& folder) { unresolvable_.insert(folder); }
    // Bookmarks of this folder resolve as stale until one is made again.
    void setStale(const std::string& folder) { stale_.insert(folder); }
    // "create <folder>", "start <folder>", "stop <folder>" in order.
    const std::vector<std::string>& eventLog() const { return log_; }
    // Folders with access started and not yet stopped.
    const std::multiset<std::string>& openAccess() const { return open_; }

    // ---- Ports
    std::optional<std::string> dataFolder(ChromiumBrowserKind kind) override;
    // Answers at once.
    void chooseFolder(const FolderChooserOptions& options, Answer answer) override;
    std::optional<std::string> createBookmark(const std::string& folder) override;
    std::optional<ResolvedFolderBookmark> resolveBookmark(std::string_view bookmark) override;
    bool startAccessing(const std::string& folder) override;
    void stopAccessing(const std::string& folder) override;

private:
    std::map<ChromiumBrowserKind, std::string> folders_;
    std::vector<std::optional<std::string>> answers_;
    std::vector<FolderChooserOptions> chooserRequests_;
    bool hold_ = false;
    std::vector<Answer> held_;
    bool creationFails_ = false;
    std::set<std::string> unresolvable_;
    std::set<std::string> stale_;
    std::vector<std::string> log_;
    std::multiset<std::string> open_;
};

} // namespace vantory
