#include "linux/LinuxApplications.h"

#include "linux/X11Control.h"
#include "linux/X11Window.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace vantory {

namespace {

bool isAppWindow(const ClientWindow& c) {
    return c.kind != x11::WindowKind::dock && c.kind != x11::WindowKind::desktop;
}

} // namespace

std::vector<RunningApplication> LinuxApplications::runningApplications() {
    std::vector<Pid> order = ctx_.ownersInMappingOrder();
    std::set<Pid> seen(order.begin(), order.end());
    for (Pid pid : ctx_.launchedAlive())
        if (seen.insert(pid).second) order.push_back(pid);
    order.push_back(ctx_.ownPid());
    return ctx_.describeEach(order);
}

std::optional<RunningApplication> LinuxApplications::runningApplication(Pid pid) {
    return ctx_.describe(pid);
}

std::optional<RunningApplication> LinuxApplications::frontmostApplication() {
    auto& x = ctx_.x();
    auto active = x11::activeWindow(x);
    if (!active) return std::nullopt;
    // Listed windows' owners are kept; only ours (never listed) are asked.
    std::optional<Pid> pid;
    if (auto c = ctx_.client(*active)) pid = c->pid;
    if (!pid) pid = x11::windowPid(x, *active);
    if (!pid) return std::nullopt;
    return ctx_.describe(*pid);
}

std::optional<std::string> LinuxApplications::ownBundleID() {
    return std::string(ownDesktopId);
}

std::optional<std::string> LinuxApplications::ownBundlePath() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return exe.string();
}

bool LinuxApplications::activate(Pid pid) {
    std::optional<x11::WindowId> target;
    // The front-most shown window, else the front-most minimised one.
    for (const auto& c : ctx_.clientsOf(pid)) {
        if (!isAppWindow(c)) continue;
        if (!ctx_.isMinimized(c.id)) {
            target = c.id;
            break;
        }
        if (!target) target = c.id;
    }
    if (!target) return false;
    ctx_.activate(*target);
    return true;
}

bool LinuxApplications::hide(Pid pid) {
    auto& x = ctx_.x();
    auto clients = ctx_.clientsOf(pid);
    if (clients.empty()) return false;
    auto& hidden = ctx_.hiddenBy(pid);
    for (const auto& c : clients) {
        if (!isAppWindow(c) || ctx_.isMinimized(c.id)) continue;
        x11::requestMinimize(x, c.id);
        if (std::find(hidden.begin(), hidden.end(), c.id) == hidden.end()) hidden.push_back(c.id);
    }
    return true;
}

bool LinuxApplications::unhide(Pid pid) {
    auto& x = ctx_.x();
    auto clients = ctx_.clientsOf(pid);
    if (clients.empty()) return false;
    auto& hidden = ctx_.hiddenBy(pid);
    // Only what hiding minimised; windows the user minimised stay so.
    for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
        if (!isAppWindow(*it) || !ctx_.isMinimized(it->id)) continue;
        if (std::find(hidden.begin(), hidden.end(), it->id) == hidden.end()) continue;
        // Shown again, not activated: unhiding leaves the focus where it is.
        x11::requestRestore(x, it->id);
    }
    hidden.clear();
    return true;
}

} // namespace vantory
