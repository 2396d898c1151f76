#include "linux/LinuxApplications.h"

#include "linux/X11Control.h"
#include "linux/X11Window.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>

#include <unistd.h>

namespace vantory {

namespace {

bool isAppWindow(const ClientWindow& c) {
    return c.kind != x11::WindowKind::dock && c.kind != x11::WindowKind::desktop;
}

// Marks a window this program minimised by hiding its application. The mark lives on the X
// server, so a later run that finds the shield's undo record shows exactly these windows.
constexpr const char* hiddenMark = "_VANTORY_HIDDEN";

} // namespace

std::optional<std::string> runnableExecutable(const std::filesystem::path& link) {
    std::error_code ec;
    std::string path = std::filesystem::read_symlink(link, ec).string();
    if (ec) return std::nullopt;
    // A file replaced by an upgrade (the old inode unlinked) reads "<path> (deleted)": the path
    // now names the new file, which is what a relaunch should start.
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
    if (::access(path.c_str(), X_OK) != 0) return std::nullopt;
    return path;
}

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
    return runnableExecutable("/proc/self/exe");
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

bool LinuxApplications::activateWindow(std::uint32_t windowNumber) {
    auto c = ctx_.client(windowNumber);
    if (!c || !isAppWindow(*c)) return false;
    ctx_.activate(c->id);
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
        const uint32_t mark = 1;
        xcb_change_property(x.xcb(), XCB_PROP_MODE_REPLACE, c.id, x.atom(hiddenMark),
                            XCB_ATOM_CARDINAL, 32, 1, &mark);
        if (std::find(hidden.begin(), hidden.end(), c.id) == hidden.end()) hidden.push_back(c.id);
    }
    x.flush();
    return true;
}

bool LinuxApplications::unhide(Pid pid) {
    auto& x = ctx_.x();
    auto clients = ctx_.clientsOf(pid);
    if (clients.empty()) return false;
    auto& hidden = ctx_.hiddenBy(pid);
    // Only what hiding minimised, in this run or an earlier one; windows the user minimised
    // stay so.
    const xcb_atom_t mark = x.atom(hiddenMark);
    std::vector<x11::WindowId> ids;
    for (const auto& c : clients)
        if (isAppWindow(c)) ids.push_back(c.id);
    // The marks of all the windows in one round trip.
    const auto marks = x.cardinalsOfEach(ids, mark, XCB_ATOM_CARDINAL);
    const auto minimized = ctx_.areMinimized(ids);
    for (std::size_t i = ids.size(); i-- > 0;) {
        const x11::WindowId w = ids[i];
        const bool marked = !marks[i].empty();
        if (marked) xcb_delete_property(x.xcb(), w, mark);
        if (!minimized[i]) continue;
        if (!marked && std::find(hidden.begin(), hidden.end(), w) == hidden.end()) continue;
        // Shown again, not activated: unhiding leaves the focus where it is.
        x11::requestRestore(x, w);
    }
    hidden.clear();
    x.flush();
    return true;
}

} // namespace vantory
