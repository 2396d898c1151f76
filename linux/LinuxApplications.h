#pragma once

// Running applications: the processes that own client windows, plus the ones our launches
// started. Hiding minimises an application's windows; unhiding restores the ones it minimised.

#include "linux/X11Context.h"
#include "port/Applications.h"

namespace vantory {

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

private:
    X11Context& ctx_;
};

} // namespace vantory
