/*
 * Keeps the state behind the profile popover and derives its texts, sizes and row states from it.
 * The constructor, refreshProfiles and a change of browser fill loadResult_ through the launcher,
 * and the access flow replaces it when the dialog answers; display and countText read from it.
 * Picks are only passed on to the host. A preview keeps the result it was given, because each path
 * that would replace it checks isPreview_ first.
 */
#include "app/BrowserProfilePicker.h"

#include "core/Text.h"

#include <algorithm>

namespace vantory {

BrowserProfilePicker::BrowserProfilePicker(BrowserLauncher* launcher, std::string bundleID,
                                           std::string browserName,
                                           std::optional<std::string> selectedDirectory,
                                           PickHandler onPick,
                                           std::function<void()> onAccessFlowFinished,
                                           std::optional<BrowserProfileLoadResult> ready)
    : launcher_(launcher), bundleID_(std::move(bundleID)), browserName_(std::move(browserName)),
      selectedDirectory_(std::move(selectedDirectory)), onPick_(std::move(onPick)),
      onAccessFlowFinished_(std::move(onAccessFlowFinished)), isPreview_(ready.has_value()) {
    if (ready)
        loadResult_ = std::move(*ready);
    else
        refreshProfiles();
}

// Profiles take precedence over an issue, so a prompt appears only when there is nothing to list.
// An empty result without an issue falls to the not-found prompt.
BrowserProfilePicker::Display BrowserProfilePicker::display() const {
    if (!loadResult_.profiles.empty()) return Display::list;
    if (loadResult_.issue &&
        loadResult_.issue->kind == BrowserProfileLoadIssue::Kind::permissionRequired)
        return Display::permissionPrompt;
    return Display::notFoundPrompt;
}

double BrowserProfilePicker::listHeight(std::size_t profileCount) {
    // The extra row is "Any profile". One profile gives 2 * 44 + 25 = 113 and five give 289; six
    // would need 333 and are capped at 320.
    return std::min(static_cast<double>(profileCount + 1) * 44 + 25, 320.0);
}

// Prefers the account hint, unless it is blank after trimming. The directory name is the fallback,
// left out when it would only repeat the name already shown.
std::optional<std::string> BrowserProfilePicker::profileSubtitle(const BrowserProfileInfo& p) {
    if (p.accountHint) {
        auto hint = text::trimmed(*p.accountHint);
        if (!hint.empty()) return hint;
    }
    if (p.directoryName == p.displayName) return std::nullopt;
    return p.directoryName;
}

bool BrowserProfilePicker::isSelected(const BrowserProfileInfo& profile) const {
    return selectedDirectory_ && *selectedDirectory_ == profile.directoryName;
}

std::string BrowserProfilePicker::headerTitle() const {
    return browserName_ + " profiles";
}

std::optional<std::string> BrowserProfilePicker::countText() const {
    if (loadResult_.profiles.empty()) return std::nullopt;
    return std::to_string(loadResult_.profiles.size());
}

std::string BrowserProfilePicker::permissionText() const {
    return "Pivora needs permission once to list your " + browserName_ + " profiles.";
}

std::string BrowserProfilePicker::allowButtonTitle() const {
    return "Allow " + browserName_ + " profiles\u2026";
}

std::string BrowserProfilePicker::notFoundText() const {
    return "Open " + browserName_ + " once to create a profile, then click Refresh.";
}

void BrowserProfilePicker::refreshProfiles() {
    if (isPreview_ || !launcher_) return;
    loadResult_ = launcher_->loadProfiles(bundleID_);
}

void BrowserProfilePicker::setBundleID(std::string bundleID) {
    // Setting the same browser again must not cost another read of its files.
    if (bundleID == bundleID_) return;
    bundleID_ = std::move(bundleID);
    refreshProfiles();
}

void BrowserProfilePicker::setSelectedDirectory(std::optional<std::string> directory) {
    selectedDirectory_ = std::move(directory);
}

void BrowserProfilePicker::requestAccess() {
    if (isPreview_ || !launcher_) return;
    // The dialog answers later. The popover may have closed meanwhile (a click outside it, or
    // the dialog taking the focus), and the picker with it: the host still learns that the flow
    // ended, and shows a new picker, which scans again.
    launcher_->requestProfileAccess(
        bundleID_, [this, alive = std::weak_ptr<int>(alive_),
                    finished = onAccessFlowFinished_](BrowserProfileLoadResult result) {
            // The result is stored before finished runs, so a host that reads loadResult() from
            // the callback sees the new one. finished is a copy held by the lambda and needs no
            // living picker.
            if (alive.lock()) loadResult_ = std::move(result);
            if (finished) finished();
        });
}

void BrowserProfilePicker::pickAnyProfile() const {
    // An empty value stands for "Any profile". Neither kind of pick touches selectedDirectory_:
    // the marked row moves only when setSelectedDirectory is called.
    if (onPick_) onPick_(std::nullopt);
}

void BrowserProfilePicker::pick(const BrowserProfileInfo& profile) const {
    if (onPick_) onPick_(profile);
}

} // namespace vantory
