#pragma once

// Finding and opening applications, documents and URLs, and the desktop's notifications about
// applications and Spaces. Completions and notifications run on the main queue, never inside
// the call that started them.

#include "port/Applications.h"
#include "port/Subscription.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantory {

struct OpenConfiguration {
    bool activates = true;
    bool hides = false;
    // Unset lets the desktop decide (normally: reuse a running instance).
    std::optional<bool> createsNewApplicationInstance{};
    // Each argument is handed to the application as it stands; nothing is parsed by a shell.
    std::vector<std::string> arguments{};
    // For a terminal opening a session script: the folder the session starts in, for terminals
    // that are told it (the script changes into it too).
    std::optional<std::string> workingDirectory{};
    friend bool operator==(const OpenConfiguration&, const OpenConfiguration&) = default;
};

struct OpenError {
    std::string message{};
    friend bool operator==(const OpenError&, const OpenError&) = default;
};

// Every open completes exactly once, with the application or an error.
using OpenResult = std::variant<RunningApplication, OpenError>;
using OpenCompletion = std::function<void(OpenResult)>;

class Workspace {
public:
    virtual ~Workspace() = default;

    // Where the application with that bundle identifier is installed (the identifier is
    // compared ignoring ASCII case); nullopt when it is not installed.
    virtual std::optional<std::string> applicationPath(std::string_view bundleID) = 0;
    // The executable inside an installed application; nullopt when it has none.
    virtual std::optional<std::string> executablePath(std::string_view applicationPath) = 0;

    virtual void openApplication(const std::string& applicationPath,
                                 const OpenConfiguration& configuration,
                                 OpenCompletion completion) = 0;
    virtual void openDocuments(const std::vector<std::string>& documentPaths,
                               const std::string& applicationPath,
                               const OpenConfiguration& configuration,
                               OpenCompletion completion) = 0;
    // Opens the URL with the application registered for its scheme; an error when none is.
    virtual void openURLWithConfiguration(const std::string& url,
                                          const OpenConfiguration& configuration,
                                          OpenCompletion completion) = 0;
    // Hands the URL to its default handler; false when nothing could take it.
    virtual bool openURL(const std::string& url) = 0;

    // Another application (or this one) became the active application; nullopt when the
    // desktop could not say which.
    virtual Subscription
    observeApplicationActivated(std::function<void(std::optional<RunningApplication>)> handler) = 0;
    virtual Subscription observeActiveSpaceChanged(std::function<void()> handler) = 0;
};

} // namespace vantory
