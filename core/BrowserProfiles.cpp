/*
 * Reads browser profiles from two kinds of JSON: profiles takes a whole list from one text,
 * profile takes a single folder's details from another. Both go through parsedObject and
 * trimmedString, so malformed or wrongly typed data reads as missing instead of throwing. Each
 * picks the first non-empty name, falling back to the folder, and adds an account hint only if it
 * differs from that name. The list leaves through sortedProfiles; encodeProfile and decodeProfile
 * convert one entry to and from JSON text.
 */
#include "core/BrowserProfiles.h"

#include "core/BoundedJson.h"
#include "core/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <utf8proc.h>

namespace vantory::BrowserLaunchPlanner {

namespace {

using nlohmann::json;

// Makes a key for comparing, not for showing. The bytes are repaired first because utf8proc
// reports an error on invalid UTF-8; if mapping still fails, the repaired text serves unfolded.
std::string caseFolded(std::string_view s) {
    std::string valid = text::repairUtf8(s);
    utf8proc_uint8_t* out = nullptr;
    auto n = utf8proc_map(
        reinterpret_cast<const utf8proc_uint8_t*>(valid.data()),
        static_cast<utf8proc_ssize_t>(valid.size()), &out,
        static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD));
    if (n < 0) return valid;
    std::string result(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
    // utf8proc_map allocates its output with malloc, so the caller releases it with free.
    std::free(out);
    return result;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return caseFolded(a) == caseFolded(b);
}

// A member's string value, trimmed; empty when missing or not a string.
std::string trimmedString(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return text::trimmed(it->get_ref<const std::string&>());
}

std::optional<json> parsedObject(std::string_view bytes) {
    json j = parseBoundedJson(bytes);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

// Keeps a hint from repeating the name beside it: "Ann" under the display name "ann" gives none.
std::optional<std::string> hintUnlessEqual(const std::string& candidate,
                                           const std::string& displayName) {
    if (candidate.empty() || equalIgnoringCase(candidate, displayName)) return std::nullopt;
    return candidate;
}

// Decimal with an optional sign, nothing else, within the signed 64-bit range.
std::optional<std::int64_t> parsedInteger(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    // Accumulate negatively so that the smallest value fits.
    std::int64_t value = 0;
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Checks that value * 10 - digit stays at or above the minimum, before computing it. From
        // -922337203685477580 a digit 8 lands exactly on the minimum and passes; for 9 the bound
        // is -922337203685477579, so it is refused.
        if (value < (kMin + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so negating it would overflow.
        if (value == kMin) return std::nullopt;
        value = -value;
    }
    return value;
}

// A sort key whose first part is the group and second the number, so "Profile 2" gives {1, 2} and
// precedes "Profile 10" with {1, 10}. "Profile x" has no number and joins the last group, where
// the second part is the same for all.
std::pair<int, std::int64_t> rank(std::string_view name) {
    constexpr std::string_view kProfilePrefix = "Profile ";
    if (name == "Default") return {0, 0};
    if (name.starts_with(kProfilePrefix))
        if (auto n = parsedInteger(name.substr(kProfilePrefix.size()))) return {1, *n};
    return {2, std::numeric_limits<std::int64_t>::max()};
}

} // namespace

bool isExcludedProfileDirectory(std::string_view directoryName) {
    return directoryName == "System Profile" || directoryName == "Guest Profile";
}

std::vector<BrowserProfileInfo> profiles(std::string_view localStateBytes) {
    auto root = parsedObject(localStateBytes);
    if (!root) return {};
    auto profileIt = root->find("profile");
    if (profileIt == root->end() || !profileIt->is_object()) return {};
    auto cacheIt = profileIt->find("info_cache");
    if (cacheIt == profileIt->end() || !cacheIt->is_object()) return {};

    std::vector<BrowserProfileInfo> found;
    for (const auto& [folder, entry] : cacheIt->items()) {
        // An unusable entry is skipped on its own; the rest of the list still loads.
        if (folder.empty() || isExcludedProfileDirectory(folder) || !entry.is_object()) continue;
        const std::string name = trimmedString(entry, "name");
        const std::string shortcut = trimmedString(entry, "shortcut_name");
        const std::string gaia = trimmedString(entry, "gaia_name");
        std::string display = !name.empty()       ? name
                              : !shortcut.empty() ? shortcut
                              : !gaia.empty()     ? gaia
                                                  : folder;
        auto hint = hintUnlessEqual(gaia, display);
        found.push_back({folder, std::move(display), std::move(hint)});
    }
    return sortedProfiles(std::move(found));
}

std::optional<BrowserProfileInfo> profile(std::string_view preferencesBytes,
                                          std::string_view directoryName) {
    if (directoryName.empty() || isExcludedProfileDirectory(directoryName)) return std::nullopt;
    auto root = parsedObject(preferencesBytes);
    if (!root) return std::nullopt;
    std::string name;
    if (auto it = root->find("profile"); it != root->end() && it->is_object())
        name = trimmedString(*it, "name");
    std::string fullName, email;
    // One element that is not an object discards the whole array, even when the first is sound.
    // Otherwise only the first account is read.
    if (auto it = root->find("account_info");
        it != root->end() && it->is_array() && !it->empty() &&
        std::all_of(it->begin(), it->end(), [](const json& e) { return e.is_object(); })) {
        fullName = trimmedString(it->front(), "full_name");
        email = trimmedString(it->front(), "email");
    }
    std::string display = !name.empty()       ? name
                          : !fullName.empty() ? fullName
                          : !email.empty()    ? email
                                              : std::string(directoryName);
    // The email is preferred as the hint. When it already became the display name, the comparison
    // removes it.
    auto hint = hintUnlessEqual(!email.empty() ? email : fullName, display);
    return BrowserProfileInfo{std::string(directoryName), std::move(display), std::move(hint)};
}

bool profileOrder(const BrowserProfileInfo& a, const BrowserProfileInfo& b) {
    const auto ra = rank(a.directoryName), rb = rank(b.directoryName);
    if (ra != rb) return ra < rb;
    // Settles equal ranks: the unnumbered folders, and pairs such as "Profile 1" and "Profile 01".
    return caseFolded(a.directoryName) < caseFolded(b.directoryName);
}

std::vector<BrowserProfileInfo> sortedProfiles(std::vector<BrowserProfileInfo> list) {
    // Stable, so folders that differ only in case keep their incoming order.
    std::stable_sort(list.begin(), list.end(), profileOrder);
    return list;
}

std::string encodeProfile(const BrowserProfileInfo& p) {
    // The ordered type writes keys in insertion order; plain json would sort them.
    nlohmann::ordered_json j;
    j["directoryName"] = p.directoryName;
    j["displayName"] = p.displayName;
    if (p.accountHint) j["accountHint"] = *p.accountHint;
    // Invalid UTF-8 is written as replacement characters; the default handler would throw.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<BrowserProfileInfo> decodeProfile(std::string_view bytes) {
    auto root = parsedObject(bytes);
    if (!root) return std::nullopt;
    auto dir = root->find("directoryName");
    auto name = root->find("displayName");
    if (dir == root->end() || !dir->is_string() || name == root->end() || !name->is_string())
        return std::nullopt;
    BrowserProfileInfo p{dir->get<std::string>(), name->get<std::string>(), std::nullopt};
    // A null hint reads as an absent one, but a hint of another type refuses the whole profile.
    if (auto hint = root->find("accountHint"); hint != root->end() && !hint->is_null()) {
        if (!hint->is_string()) return std::nullopt;
        p.accountHint = hint->get<std::string>();
    }
    return p;
}

} // namespace vantory::BrowserLaunchPlanner
