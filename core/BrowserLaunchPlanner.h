#pragma once

// A browser slot's start address and the browser's command-line arguments.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantory::BrowserLaunchPlanner {

// The trimmed address with a scheme: kept as typed when it holds "://" (unless it begins with
// "-", which would read as a browser switch), "http://" for the local host, else "https://".
// None for an absent or blank text.
std::optional<std::string> normalizedURL(const std::optional<std::string>& text);
// The host without "www." and with its port, or a short host-less address itself.
std::optional<std::string> shortURLLabel(const std::optional<std::string>& text);

// A profile folder name the browser may be given: not a path, no NUL, not "." or "..".
bool isSafeProfileDirectoryName(std::string_view name);

// "--profile-directory=<name>", "--new-window", the address: each only when it applies.
std::vector<std::string> launchArguments(const std::optional<std::string>& profileDirectory,
                                         const std::optional<std::string>& url, bool newWindow);

} // namespace vantory::BrowserLaunchPlanner
