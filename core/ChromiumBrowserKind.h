#pragma once

// The Chromium-family browsers whose slots can open a profile and an address, recognised by
// bundle identifier. There is no way back from a kind to an identifier on purpose.

#include <array>
#include <optional>
#include <string_view>

namespace vantory {

enum class ChromiumBrowserKind { chrome, chromeBeta, chromeCanary, brave, edge, vivaldi, chromium };

inline constexpr std::array<ChromiumBrowserKind, 7> allChromiumBrowserKinds{
    ChromiumBrowserKind::chrome,       ChromiumBrowserKind::chromeBeta,
    ChromiumBrowserKind::chromeCanary, ChromiumBrowserKind::brave,
    ChromiumBrowserKind::edge,         ChromiumBrowserKind::vivaldi,
    ChromiumBrowserKind::chromium};

// Lower-cases the identifier (no trimming) and matches it exactly; no prefix matches.
std::optional<ChromiumBrowserKind> chromiumBrowserKind(std::string_view bundleID);
std::optional<ChromiumBrowserKind> chromiumBrowserKindFromRaw(std::string_view raw);

std::string_view rawValue(ChromiumBrowserKind kind);
std::string_view displayName(ChromiumBrowserKind kind);
// Where the browser keeps its data on the simulated desktop, relative to Application Support.
std::string_view profileFolderPath(ChromiumBrowserKind kind);

} // namespace vantory
