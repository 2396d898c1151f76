#pragma once

// A Chromium browser's user profiles as read from its own files ("Local State", else each
// profile's "Preferences"), their order, and the outcome of a profile scan.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantory {

struct BrowserProfileInfo {
    std::string directoryName; // the profile's folder, also its identity
    std::string displayName;
    std::optional<std::string> accountHint;

    const std::string& id() const { return directoryName; }
    friend bool operator==(const BrowserProfileInfo&, const BrowserProfileInfo&) = default;
};

struct BrowserProfileLoadIssue {
    enum class Kind { permissionRequired, notFound };
    Kind kind = Kind::notFound;
    std::string directoryURL; // the folder to grant; only for permissionRequired

    static BrowserProfileLoadIssue permissionRequired(std::string folder) {
        return {Kind::permissionRequired, std::move(folder)};
    }
    static BrowserProfileLoadIssue notFound() { return {Kind::notFound, {}}; }
    friend bool operator==(const BrowserProfileLoadIssue&,
                           const BrowserProfileLoadIssue&) = default;
};

// An issue is present exactly when no profile is.
struct BrowserProfileLoadResult {
    std::vector<BrowserProfileInfo> profiles;
    std::optional<BrowserProfileLoadIssue> issue;
    friend bool operator==(const BrowserProfileLoadResult&,
                           const BrowserProfileLoadResult&) = default;
};

namespace BrowserLaunchPlanner {

// Chromium's own internal profiles, never offered.
bool isExcludedProfileDirectory(std::string_view directoryName);

// Sorted profiles of the "info_cache"; empty on any failure.
std::vector<BrowserProfileInfo> profiles(std::string_view localStateBytes);
std::optional<BrowserProfileInfo> profile(std::string_view preferencesBytes,
                                          std::string_view directoryName);

// "Default", then "Profile <n>" by number, then the rest ignoring case.
bool profileOrder(const BrowserProfileInfo& a, const BrowserProfileInfo& b);
std::vector<BrowserProfileInfo> sortedProfiles(std::vector<BrowserProfileInfo> profiles);

// The object with "directoryName", "displayName" and, when present, "accountHint".
std::string encodeProfile(const BrowserProfileInfo& profile);
std::optional<BrowserProfileInfo> decodeProfile(std::string_view json);

} // namespace BrowserLaunchPlanner

} // namespace vantory
