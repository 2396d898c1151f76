#include "linux/X11Context.h"

#include "linux/X11Control.h"
#include "linux/X11Window.h"

#include <xcb/randr.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace vantory {

namespace {

std::string processExecutable(Pid pid) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (!ec) return exe.filename().string();
    std::string comm;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), comm);
    return comm;
}

bool processAlive(Pid pid) {
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

} // namespace

X11Context::X11Context(std::unique_ptr<x11::X11Connection> connection, Scheduler& scheduler,
                       DesktopEntryIndex entries)
    : X11Context(std::move(connection), scheduler,
                 std::make_shared<ApplicationIndex>(std::move(entries))) {}

X11Context::X11Context(std::unique_ptr<x11::X11Connection> connection, Scheduler& scheduler,
                       std::shared_ptr<ApplicationIndex> applications)
    : x_(std::move(connection)), scheduler_(scheduler), applications_(std::move(applications)),
      ownPid_(getpid()) {
    // What processes were found to be follows the entries as read now.
    applicationsChanged_ = applications_->onChange([this] { identities_.clear(); });
    if (x_->hasRandr()) {
        randrEventBase_ = xcb_get_extension_data(x_->xcb(), &xcb_randr_id)->first_event;
        xcb_randr_select_input(x_->xcb(), x_->root(),
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    }
    x_->selectEvents(x_->root(), XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    x_->flush();
    // Events read while waiting for a timestamp no longer make the connection readable.
    x_->onEventsSetAside([this, alive = std::weak_ptr<bool>(alive_)] {
        scheduler_.post([this, alive] {
            if (alive.lock()) pump();
        });
    });
}

X11Context::~X11Context() {
    *alive_ = false;
}

Rect X11Context::primaryFrame() {
    if (!primary_) primary_ = x11::monitors(*x_).front().frame;
    return *primary_;
}

Rect X11Context::toTopLeft(const Rect& r) {
    const Rect p = primaryFrame();
    return r.offsetBy(-p.x, -p.y);
}
Point X11Context::toTopLeft(Point pt) {
    const Rect p = primaryFrame();
    return {pt.x - p.x, pt.y - p.y};
}
Rect X11Context::toRoot(const Rect& r) {
    const Rect p = primaryFrame();
    return r.offsetBy(p.x, p.y);
}
Point X11Context::toRoot(Point pt) {
    const Rect p = primaryFrame();
    return {pt.x + p.x, pt.y + p.y};
}

std::vector<x11::WindowId> X11Context::stackFrontToBack() {
    const auto scheduled = scheduler_.monotonicNow();
    const auto real = std::chrono::steady_clock::now();
    if (stack_ && scheduled - stack_->scheduled <= stackSnapshotLife &&
        real - stack_->real <= stackSnapshotLife)
        return stack_->frontToBack;
    auto ids = x11::stackingBottomToTop(*x_);
    if (ids.empty()) ids = x11::clientList(*x_);
    std::reverse(ids.begin(), ids.end());
    stack_ = StackSnapshot{ids, scheduled, real};
    return ids;
}

std::vector<ClientWindow> X11Context::clients(const std::vector<x11::WindowId>& ids) {
    std::vector<x11::WindowId> unknown;
    for (x11::WindowId w : ids)
        if (!known_.count(w)) unknown.push_back(w);
    if (!unknown.empty()) {
        const auto typesAsked =
            x_->askEach(unknown, x_->ewmh()->_NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM);
        const auto pids = x11::windowPids(*x_, unknown);
        const auto types = x_->cardinalsOfEach(typesAsked, XCB_ATOM_ATOM);
        for (size_t i = 0; i < unknown.size(); ++i)
            if (pids[i]) {
                known_[unknown[i]] = {unknown[i], *pids[i],
                                      x11::windowKindFromTypes(*x_, types[i])};
                // Its properties are kept from now on: a change must tell us.
                if (*pids[i] != ownPid_)
                    x_->selectEvents(unknown[i], XCB_EVENT_MASK_PROPERTY_CHANGE);
            }
        x_->flush();
    }
    std::vector<ClientWindow> out;
    out.reserve(ids.size());
    for (x11::WindowId w : ids)
        if (auto it = known_.find(w); it != known_.end() && it->second.pid != ownPid_)
            out.push_back(it->second);
    return out;
}

std::vector<ClientWindow> X11Context::clientsFrontToBack() {
    const auto ids = stackFrontToBack();
    // Windows that left the list are forgotten; their ids may be given out again.
    const std::unordered_set<x11::WindowId> listed(ids.begin(), ids.end());
    bool forgot = false;
    for (auto it = known_.begin(); it != known_.end();) {
        if (listed.count(it->first)) {
            ++it;
            continue;
        }
        props_.erase(it->first);
        x_->forgetWindow(it->first);
        it = known_.erase(it);
        forgot = true;
    }
    auto out = clients(ids);
    if (forgot) {
        // A process whose last window went and that we did not launch may be gone, and its pid
        // given out again: what identified it is asked again.
        std::unordered_set<Pid> owners;
        for (const auto& [w, c] : known_)
            owners.insert(c.pid);
        std::erase_if(identities_, [&](const auto& entry) {
            return !owners.count(entry.first) && !launched_.count(entry.first);
        });
    }
    return out;
}

std::optional<ClientWindow> X11Context::client(x11::WindowId id) {
    if (id == 0) return std::nullopt;
    const auto ids = stackFrontToBack();
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
        if (known_.erase(id)) {
            props_.erase(id);
            x_->forgetWindow(id);
        }
        return std::nullopt;
    }
    auto found = clients({id});
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::vector<ClientWindow> X11Context::clientsOf(Pid pid) {
    std::vector<ClientWindow> out;
    for (auto& c : clientsFrontToBack())
        if (c.pid == pid) out.push_back(c);
    return out;
}

std::vector<Pid> X11Context::ownersInMappingOrder() {
    clientsFrontToBack();
    std::vector<Pid> order;
    std::unordered_set<Pid> seen;
    for (const auto& c : clients(x11::clientList(*x_)))
        if (seen.insert(c.pid).second) order.push_back(c.pid);
    return order;
}

void X11Context::note(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
    const auto& changed = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (changed.window == x_->root())
        stack_.reset();
    else
        props_.erase(changed.window);
}

void X11Context::catchUp() {
    x_->peekEvents([this](const xcb_generic_event_t& event) { note(event); });
}

std::vector<const x11::WindowFacts*>
X11Context::propertiesOf(const std::vector<x11::WindowId>& windows,
                         std::vector<x11::WindowFacts>& scratch) {
    catchUp();
    std::vector<x11::WindowId> stale;
    for (x11::WindowId w : windows)
        if (!props_.count(w)) stale.push_back(w);
    scratch = x11::readWindowProperties(*x_, stale);
    // Only what a PropertyNotify would tell about is kept; an answer of a broken connection
    // is none.
    if (!x_->isBroken())
        for (std::size_t i = 0; i < stale.size(); ++i)
            if (auto c = known_.find(stale[i]); c != known_.end() && c->second.pid != ownPid_)
                props_[stale[i]] = scratch[i];
    std::unordered_map<x11::WindowId, const x11::WindowFacts*> unkept;
    for (std::size_t i = 0; i < stale.size(); ++i)
        unkept[stale[i]] = &scratch[i];
    std::vector<const x11::WindowFacts*> out;
    out.reserve(windows.size());
    for (x11::WindowId w : windows) {
        auto it = props_.find(w);
        out.push_back(it != props_.end() ? &it->second : unkept.at(w));
    }
    return out;
}

std::vector<x11::WindowFacts> X11Context::windowFacts(const std::vector<x11::WindowId>& windows) {
    std::vector<x11::WindowFacts> scratch;
    const auto props = propertiesOf(windows, scratch);
    std::vector<x11::WindowFacts> out;
    out.reserve(windows.size());
    for (const auto* p : props)
        out.push_back(*p);
    x11::readWindowPlaces(*x_, windows, out);
    return out;
}

std::vector<bool> X11Context::areMinimized(const std::vector<x11::WindowId>& windows) {
    const xcb_atom_t hidden = x_->ewmh()->_NET_WM_STATE_HIDDEN;
    if (!x_->wmSupports(hidden)) return x11::areMinimized(*x_, windows);
    std::vector<x11::WindowFacts> scratch;
    std::vector<bool> out;
    out.reserve(windows.size());
    for (const auto* p : propertiesOf(windows, scratch))
        out.push_back(std::find(p->states.begin(), p->states.end(), hidden) != p->states.end());
    return out;
}

std::vector<xcb_atom_t> X11Context::states(x11::WindowId window) {
    std::vector<x11::WindowFacts> scratch;
    return propertiesOf({window}, scratch).front()->states;
}

AppIdentity X11Context::identify(Pid pid) {
    // Kept while the process has listed windows or was launched by us (see clientsFrontToBack).
    if (auto it = identities_.find(pid); it != identities_.end()) return it->second;
    WindowIdentity window;
    auto clients = clientsOf(pid);
    if (!clients.empty()) {
        std::vector<x11::WindowFacts> scratch;
        const auto* front = propertiesOf({clients.front().id}, scratch).front();
        window.gtkApplicationId = front->gtkApplicationId.value_or("");
        if (front->wmClass) {
            window.wmClassInstance = front->wmClass->instance;
            window.wmClassName = front->wmClass->className;
        }
    }
    return identifyFrom(pid, window, !clients.empty());
}

AppIdentity X11Context::identify(Pid pid, const WindowIdentity& window) {
    if (auto it = identities_.find(pid); it != identities_.end()) return it->second;
    return identifyFrom(pid, window, true);
}

AppIdentity X11Context::identifyFrom(Pid pid, const WindowIdentity& traits, bool hasWindows) {
    AppIdentity id;
    WindowIdentity window = traits;
    window.executable = processExecutable(pid);
    std::optional<DesktopEntry> entry;
    if (auto it = launched_.find(pid); it != launched_.end())
        entry = entries()->byBundleID(it->second);
    if (!entry) entry = entries()->match(window);
    if (entry) {
        id.bundleID = entry->bundleID;
        id.name = entry->name;
        id.path = entry->path;
        id.hasDesktopEntry = true;
    } else {
        // No desktop entry: the window class still names the application.
        if (!window.wmClassName.empty()) id.bundleID = window.wmClassName;
        if (!window.wmClassName.empty())
            id.name = window.wmClassName;
        else if (!window.executable.empty())
            id.name = window.executable;
    }
    // Remember only what windows could confirm; a process without windows may show one later.
    if (hasWindows || entry) identities_[pid] = id;
    return id;
}

std::optional<RunningApplication> X11Context::describe(Pid pid) {
    auto apps = describeEach({pid});
    if (apps.empty()) return std::nullopt;
    return std::move(apps.front());
}

std::vector<RunningApplication> X11Context::describeEach(const std::vector<Pid>& pids) {
    const auto all = clientsFrontToBack();
    // Each process's windows in one pass over the list.
    std::unordered_map<Pid, std::vector<const ClientWindow*>> byPid;
    for (Pid pid : pids)
        byPid[pid];
    // Whether an application is hidden needs the state of each of its ordinary windows: asked
    // for all of them together.
    std::vector<x11::WindowId> asked;
    for (const auto& c : all) {
        auto it = byPid.find(c.pid);
        if (it == byPid.end()) continue;
        it->second.push_back(&c);
        if (c.kind == x11::WindowKind::normal || c.kind == x11::WindowKind::dialog)
            asked.push_back(c.id);
    }
    const auto states = areMinimized(asked);
    std::map<x11::WindowId, bool> minimized;
    for (std::size_t i = 0; i < asked.size(); ++i)
        minimized[asked[i]] = states[i];
    std::vector<RunningApplication> out;
    for (Pid pid : pids)
        if (auto app = describeFrom(pid, byPid.at(pid), minimized)) out.push_back(std::move(*app));
    return out;
}

std::optional<RunningApplication>
X11Context::describeFrom(Pid pid, const std::vector<const ClientWindow*>& clients,
                         const std::map<x11::WindowId, bool>& minimized) {
    if (pid <= 0) return std::nullopt;
    RunningApplication app;
    app.pid = pid;
    if (pid == ownPid_) {
        // This program is an agent: no Dock tile, no ordinary windows of its own.
        app.activationPolicy = ActivationPolicy::accessory;
        app.localizedName = "Pivora";
        app.bundleID = ownDesktopId;
        return app;
    }
    const bool launched = launched_.count(pid) > 0;
    if (clients.empty() && !launched) return std::nullopt;
    if (clients.empty() && !processAlive(pid)) return std::nullopt;
    const AppIdentity id = identify(pid);
    app.bundleID = id.bundleID;
    app.localizedName = id.name;
    app.bundlePath = id.path;
    bool hasNormal = false;
    bool anyShown = false;
    for (const ClientWindow* c : clients) {
        if (c->kind == x11::WindowKind::normal || c->kind == x11::WindowKind::dialog) {
            hasNormal = true;
            auto it = minimized.find(c->id);
            anyShown = anyShown || (it != minimized.end() ? !it->second : true);
        }
    }
    app.activationPolicy =
        hasNormal || launched ? ActivationPolicy::regular : ActivationPolicy::accessory;
    app.isHidden = hasNormal && !anyShown;
    return app;
}

void X11Context::noteLaunched(Pid pid, const std::string& bundleID) {
    launched_[pid] = bundleID;
    identities_.erase(pid);
}

std::vector<Pid> X11Context::launchedAlive() {
    std::vector<Pid> out;
    for (auto it = launched_.begin(); it != launched_.end();) {
        if (processAlive(it->first)) {
            out.push_back(it->first);
            ++it;
        } else {
            identities_.erase(it->first);
            it = launched_.erase(it);
        }
    }
    return out;
}

void X11Context::noteUserInput(xcb_timestamp_t time) {
    if (time != XCB_CURRENT_TIME) userTime_ = time;
}

xcb_timestamp_t X11Context::userActionTime() {
    return userTime_ != XCB_CURRENT_TIME ? userTime_ : x_->serverTime();
}

void X11Context::activate(x11::WindowId w) {
    x11::requestActivate(*x_, w, userActionTime());
}

void X11Context::pump() {
    if (x_->isBroken()) {
        if (auto lost = std::exchange(onConnectionLost, {})) lost();
        return;
    }
    x_->dispatchEvents([this](const xcb_generic_event_t& event) {
        const uint8_t kind = event.response_type & 0x7f;
        note(event);
        // Sent events are no input of the user's (bit 0x80 marks them).
        const bool sent = (event.response_type & 0x80) != 0;
        if (!sent && (kind == XCB_KEY_PRESS || kind == XCB_BUTTON_PRESS))
            noteUserInput(reinterpret_cast<const xcb_key_press_event_t&>(event).time);
        if (randrEventBase_ && (kind == randrEventBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                kind == randrEventBase_ + XCB_RANDR_NOTIFY))
            primary_.reset();
        if (kind == XCB_CONFIGURE_NOTIFY &&
            reinterpret_cast<const xcb_configure_notify_event_t&>(event).window == x_->root())
            primary_.reset();
        listeners_.forEach([&](const auto& listener) { listener(event); });
    });
}

Subscription X11Context::listen(std::function<void(const xcb_generic_event_t&)> listener) {
    return listeners_.add(std::move(listener));
}

TimerHandle X11Context::startPolling(Seconds interval) {
    std::weak_ptr<bool> alive = alive_;
    return scheduler_.every(interval, interval / 5, [this, alive] {
        if (alive.lock()) pump();
    });
}

} // namespace vantory
