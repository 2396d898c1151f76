#pragma once

// What the browser profile popover shows and does: the last scan of the browser's profiles, which
// row is selected, and the folder-access flow. The popover widget only paints this and forwards
// clicks.

#include "app/BrowserLauncher.h"
#include "core/BrowserProfiles.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantory {

class BrowserProfilePicker {
public:
    using PickHandler = std::function<void(const std::optional<BrowserProfileInfo>&)>;

    // With a ready result the picker is a preview: it never scans and never asks for access.
    // Otherwise it scans at once.
    BrowserProfilePicker(BrowserLauncher* launcher, std::string bundleID, std::string browserName,
                         std::optional<std::string> selectedDirectory, PickHandler onPick,
                         std::function<void()> onAccessFlowFinished,
                         std::optional<BrowserProfileLoadResult> ready = std::nullopt);

    enum class Display { list, permissionPrompt, notFoundPrompt };
    Display display() const;
    const BrowserProfileLoadResult& loadResult() const { return loadResult_; }
    bool isPreview() const { return isPreview_; }
    const std::string& bundleID() const { return bundleID_; }
    const std::string& browserName() const { return browserName_; }

    // The list's height for n profiles (with the "Any profile" row), capped at 320.
    static double listHeight(std::size_t profileCount);
    static std::optional<std::string> profileSubtitle(const BrowserProfileInfo& profile);
    bool isAnyProfileSelected() const { return !selectedDirectory_; }
    bool isSelected(const BrowserProfileInfo& profile) const;

    std::string headerTitle() const;
    // The number of profiles; none when the list is empty.
    std::optional<std::string> countText() const;
    std::string permissionText() const;
    std::string allowButtonTitle() const;
    std::string notFoundText() const;

    void refreshProfiles();
    // A change of the browser while shown scans again.
    void setBundleID(std::string bundleID);
    void setSelectedDirectory(std::optional<std::string> directory);
    // Starts the folder-access flow; once the dialog answered, the result is shown and the flow
    // reported finished (also when it was cancelled, and also when the picker is gone by then:
    // onAccessFlowFinished must then hold what it uses weakly).
    void requestAccess();
    void pickAnyProfile() const;
    void pick(const BrowserProfileInfo& profile) const;

private:
    BrowserLauncher* launcher_;
    std::string bundleID_;
    std::string browserName_;
    std::optional<std::string> selectedDirectory_;
    PickHandler onPick_;
    std::function<void()> onAccessFlowFinished_;
    bool isPreview_;
    BrowserProfileLoadResult loadResult_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace vantory
