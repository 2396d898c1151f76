#pragma once

// Where each Chromium-family browser keeps its profiles ("Local State" and the profile folders)
// on this desktop.

#include "core/ChromiumBrowserKind.h"

#include <optional>
#include <string>

namespace vantory {

class BrowserDataFolders {
public:
    virtual ~BrowserDataFolders() = default;
    // The browser's data folder; nullopt when this desktop has no place for it.
    virtual std::optional<std::string> dataFolder(ChromiumBrowserKind kind) = 0;
};

} // namespace vantory
