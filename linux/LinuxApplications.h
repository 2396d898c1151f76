#pragma once

// Running applications: the processes that own client windows, plus the ones our launches
// started. Hiding minimises an application's windows and marks them; unhiding restores the
// marked ones, also those an earlier run of the program hid.

#include "linux/X11Context.h"
#include "port/Applications.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vantory {

// The program file a link such as /proc/self/exe names, when it can be run: after an upgrade
// replaced the file, the new one at the same path. none when there is none.
std::optional<std::string> runnableExecutable(const std::filesystem::path& link);

class LinuxApplications final : public Applications {
public:
    explicit LinuxApplications(X11Context& context) : ctx_(context) {}

    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> runningApplication(Pid pid) override;
    std::optional<RunningApplication> frontmostApplication() override;
    Pid ownPid() override { return ctx_.ownPid(); }
    std::optional<std::string> ownBundleID() override;
    std::optional<std::string> ownBundlePath() override;
    bool activate(Pid pid) override;
    bool hide(Pid pid) override;
    bool unhide(Pid pid) override;
    bool activateWindow(std::uint32_t windowNumber) override;

private:
    X11Context& ctx_;
};

} // namespace vantory
