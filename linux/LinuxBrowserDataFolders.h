#pragma once

// Where the Linux builds of the Chromium-family browsers keep their profiles: folders under
// $XDG_CONFIG_HOME (else ~/.config).

#include "port/BrowserDataFolders.h"

#include <filesystem>

namespace vantory {

class LinuxBrowserDataFolders final : public BrowserDataFolders {
public:
    // The config folder; defaultConfigFolder() unless a test gives another.
    explicit LinuxBrowserDataFolders(std::filesystem::path configFolder);
    static std::filesystem::path defaultConfigFolder();

    std::optional<std::string> dataFolder(ChromiumBrowserKind kind) override;

private:
    std::filesystem::path config_;
};

} // namespace vantory
