/*
 * Joins a fixed relative name for each browser kind to the config folder given at construction.
 * Nothing here looks at the disk, so a returned path may name a folder that does not exist.
 */
#include "linux/LinuxBrowserDataFolders.h"

#include <cstdlib>

namespace vantory {

LinuxBrowserDataFolders::LinuxBrowserDataFolders(std::filesystem::path configFolder)
    : config_(std::move(configFolder)) {}

std::filesystem::path LinuxBrowserDataFolders::defaultConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An unset, empty or relative value is passed over: with it relative and HOME=/home/u, the
    // result is /home/u/.config.
    if (config && *config && std::filesystem::path(config).is_absolute()) return config;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/") / ".config";
}

std::optional<std::string> LinuxBrowserDataFolders::dataFolder(ChromiumBrowserKind kind) {
    const char* folder = nullptr;
    switch (kind) {
    case ChromiumBrowserKind::chrome:
        folder = "google-chrome";
        break;
    case ChromiumBrowserKind::chromeBeta:
        folder = "google-chrome-beta";
        break;
    case ChromiumBrowserKind::chromeCanary:
        folder = "google-chrome-canary";
        break;
    case ChromiumBrowserKind::brave:
        folder = "BraveSoftware/Brave-Browser";
        break;
    case ChromiumBrowserKind::edge:
        folder = "microsoft-edge";
        break;
    case ChromiumBrowserKind::vivaldi:
        folder = "vivaldi";
        break;
    case ChromiumBrowserKind::chromium:
        folder = "chromium";
        break;
    }
    // Still null only when the value matched none of the cases above.
    if (!folder) return std::nullopt;
    return (config_ / folder).string();
}

} // namespace vantory
