/*
 * Answers each question about a browser kind from one constant table. Lookups by identifier or raw
 * value search the rows and give nullopt when none matches; the accessors go the other way, from
 * kind to row by position. The views they return point at string literals and so stay valid for
 * the whole run.
 */
#include "core/ChromiumBrowserKind.h"

#include "core/Text.h"

#include <string>

namespace vantory {

namespace {

struct KindData {
    ChromiumBrowserKind kind;
    std::string_view raw;
    std::string_view lowerBundleID;
    std::string_view name;
    std::string_view folder;
};

// Rows must stand in the order of the enumerators, since dataOf indexes by the enumerator's value:
// a row out of place would give one browser another's name and folder.
constexpr std::array<KindData, 7> kKinds{{
    {ChromiumBrowserKind::chrome, "chrome", "com.google.chrome", "Google Chrome", "Google/Chrome"},
    {ChromiumBrowserKind::chromeBeta, "chromeBeta", "com.google.chrome.beta", "Google Chrome Beta",
     "Google/Chrome Beta"},
    {ChromiumBrowserKind::chromeCanary, "chromeCanary", "com.google.chrome.canary",
     "Google Chrome Canary", "Google/Chrome Canary"},
    {ChromiumBrowserKind::brave, "brave", "com.brave.browser", "Brave Browser",
     "BraveSoftware/Brave-Browser"},
    {ChromiumBrowserKind::edge, "edge", "com.microsoft.edgemac", "Microsoft Edge",
     "Microsoft Edge"},
    {ChromiumBrowserKind::vivaldi, "vivaldi", "com.vivaldi.vivaldi", "Vivaldi", "Vivaldi"},
    {ChromiumBrowserKind::chromium, "chromium", "org.chromium.chromium", "Chromium", "Chromium"},
}};

const KindData& dataOf(ChromiumBrowserKind kind) {
    return kKinds[static_cast<std::size_t>(kind)];
}

} // namespace

std::optional<ChromiumBrowserKind> chromiumBrowserKind(std::string_view bundleID) {
    // The identifiers are ASCII, so ASCII lower-casing matches exactly what Unicode would.
    const std::string lower = text::asciiLowercased(bundleID);
    // Whole strings are compared, so "com.google.Chrome.beta" finds chromeBeta although chrome's
    // row comes first.
    for (const auto& d : kKinds)
        if (lower == d.lowerBundleID) return d.kind;
    return std::nullopt;
}

// Case matters here, unlike for identifiers: "chromebeta" finds nothing.
std::optional<ChromiumBrowserKind> chromiumBrowserKindFromRaw(std::string_view raw) {
    for (const auto& d : kKinds)
        if (d.raw == raw) return d.kind;
    return std::nullopt;
}

std::string_view rawValue(ChromiumBrowserKind kind) {
    return dataOf(kind).raw;
}
std::string_view displayName(ChromiumBrowserKind kind) {
    return dataOf(kind).name;
}
std::string_view profileFolderPath(ChromiumBrowserKind kind) {
    return dataOf(kind).folder;
}

} // namespace vantory
