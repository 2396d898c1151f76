#pragma once

// Finding and opening applications through their desktop entries, URLs through the handler the
// user chose for their scheme, and the notifications about activation and desktop switches.
// Everything is started from an argument vector; no shell ever reads a command line.

#include "linux/LinuxApplications.h"
#include "linux/PosixProcesses.h"
#include "linux/X11Context.h"
#include "port/Workspace.h"

#include <memory>

namespace vantory {

class LinuxWorkspace final : public Workspace {
public:
    LinuxWorkspace(X11Context& context, LinuxApplications& applications, PosixProcesses& processes)
        : ctx_(context), apps_(applications), processes_(processes) {}
    // A handler looked up in the background finds nobody to launch it.
    ~LinuxWorkspace() override { *alive_ = false; }
    LinuxWorkspace(const LinuxWorkspace&) = delete;
    LinuxWorkspace& operator=(const LinuxWorkspace&) = delete;

    std::optional<std::string> applicationPath(std::string_view bundleID) override;
    std::optional<std::string> executablePath(std::string_view applicationPath) override;
    void openApplication(const std::string& applicationPath, const OpenConfiguration& configuration,
                         OpenCompletion completion) override;
    void openDocuments(const std::vector<std::string>& documentPaths,
                       const std::string& applicationPath, const OpenConfiguration& configuration,
                       OpenCompletion completion) override;
    void openURLWithConfiguration(const std::string& url, const OpenConfiguration& configuration,
                                  OpenCompletion completion) override;
    bool openURL(const std::string& url) override;

    Subscription observeApplicationActivated(
        std::function<void(std::optional<RunningApplication>)> handler) override;
    Subscription observeActiveSpaceChanged(std::function<void()> handler) override;

private:
    std::optional<DesktopEntry> entryAt(const std::string& path);
    // Asks GIO, which reads the desktop's association files; safe on any thread.
    static std::optional<DesktopEntry> handlerFor(const std::string& url);
    // Starts the entry with arguments and targets; the launched application or an error.
    OpenResult launch(const DesktopEntry& entry, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& targets);
    OpenResult launchArgv(const DesktopEntry& entry, std::vector<std::string> argv);
    void complete(OpenCompletion completion, OpenResult result);

    X11Context& ctx_;
    LinuxApplications& apps_;
    PosixProcesses& processes_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vantory
