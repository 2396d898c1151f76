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
    if (!primary_) primary_ = x11::monitors(*x_, {}).front().frame;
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

std::shared_ptr<X11Context::Listing> X11Context::listing() {
    const auto scheduled = scheduler_.monotonicNow();
    const auto real = std::chrono::steady_clock::now();
    if (listing_ && !listingStale_ && scheduled - listing_->scheduled <= listingLife &&
        real - listing_->real <= listingLife)
        return listing_;
    // What X told since, also where the owner has not read its events yet: a change of the
    // clients' list between two reads is then not taken for no change.
    catchUp();
    listingStale_ = false;
    // Both lists in one round trip.
    auto& x = *x_;
    const auto stackingAsked =
        x.askProperty(x.root(), x.ewmh()->_NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW);
    const auto mappingAsked = x.askProperty(x.root(), x.ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW);
    auto stacking = x.cardinalsOf(x.propertyReply(stackingAsked, XCB_ATOM_WINDOW));
    auto mapping = x.cardinalsOf(x.propertyReply(mappingAsked, XCB_ATOM_WINDOW));
    if (stacking.empty()) stacking = mapping;
    std::reverse(stacking.begin(), stacking.end());
    // Unchanged lists keep what was worked out from them, unless windows left and came between.
    if (listing_ && !listing_->unresolved && !clientListChanged_ &&
        listing_->frontToBack == stacking && listing_->mappingOrder == mapping) {
        listing_->scheduled = scheduled;
        listing_->real = real;
        return listing_;
    }
    auto next = std::make_shared<Listing>();
    next->frontToBack = std::move(stacking);
    next->mappingOrder = std::move(mapping);
    next->scheduled = scheduled;
    next->real = real;
    listing_ = std::move(next);
    return listing_;
}

void X11Context::forget(x11::WindowId w) {
    props_.erase(w);
    x_->forgetWindow(w);
    known_.erase(w);
}

void X11Context::learn(const std::vector<x11::WindowId>& unknown) {
    if (unknown.empty()) return;
    const auto typesAsked = x_->askEach(unknown, x_->ewmh()->_NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM);
    const auto pids = x11::windowPids(*x_, unknown);
    const auto types = x_->cardinalsOfEach(typesAsked, XCB_ATOM_ATOM);
    for (size_t i = 0; i < unknown.size(); ++i)
        if (pids[i]) {
            known_[unknown[i]] = {unknown[i], *pids[i], x11::windowKindFromTypes(*x_, types[i])};
            // Its properties are kept from now on: a change must tell us.
            if (*pids[i] != ownPid_) x_->selectEvents(unknown[i], XCB_EVENT_MASK_PROPERTY_CHANGE);
        }
    x_->flush();
}

const ClientWindow* X11Context::knownClient(x11::WindowId w) const {
    auto it = known_.find(w);
    return it != known_.end() ? &it->second : nullptr;
}

std::shared_ptr<X11Context::Listing> X11Context::resolvedListing() {
    auto l = listing();
    if (l->resolved && !l->unresolved) return l;
    const auto& ids = l->frontToBack;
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
    // The server gives a closed client's window numbers to the next client that connects: a
    // window that closed and one that opened since, under its number, look like one that
    // stayed. Where the clients came or went, the owners of the windows kept are asked again
    // (one round trip); a window with another owner now is learned afresh.
    if (std::exchange(clientListChanged_, false) || l->mappingOrder != resolvedMapping_) {
        std::vector<x11::WindowId> kept;
        for (const auto& [w, c] : known_)
            kept.push_back(w);
        const auto owners = x11::windowPids(*x_, kept);
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (owners[i] != known_.at(kept[i]).pid) {
                forget(kept[i]);
                forgot = true;
            }
    }
    resolvedMapping_ = l->mappingOrder;
    std::vector<x11::WindowId> unknown;
    for (x11::WindowId w : ids)
        if (!known_.count(w)) unknown.push_back(w);
    learn(unknown);
    l->clients.clear();
    l->byWindow.clear();
    l->byPid.clear();
    l->owners.reset();
    l->unresolved = false;
    l->clients.reserve(ids.size());
    for (x11::WindowId w : ids) {
        const ClientWindow* c = knownClient(w);
        if (!c) {
            l->unresolved = true;
            continue;
        }
        if (c->pid == ownPid_) continue;
        l->byWindow.emplace(w, l->clients.size());
        l->byPid[c->pid].push_back(l->clients.size());
        l->clients.push_back(*c);
    }
    l->resolved = true;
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
    return l;
}

std::vector<ClientWindow> X11Context::clientsFrontToBack() {
    return resolvedListing()->clients;
}

std::optional<ClientWindow> X11Context::client(x11::WindowId id) {
    if (id == 0) return std::nullopt;
    const auto l = resolvedListing();
    if (auto it = l->byWindow.find(id); it != l->byWindow.end()) return l->clients[it->second];
    // Ours, not listed, or listed without an owner yet (asked again by the next listing).
    if (std::find(l->frontToBack.begin(), l->frontToBack.end(), id) == l->frontToBack.end() &&
        known_.count(id))
        forget(id);
    return std::nullopt;
}

std::vector<ClientWindow> X11Context::clientsOf(Pid pid) {
    const auto l = resolvedListing();
    std::vector<ClientWindow> out;
    if (auto it = l->byPid.find(pid); it != l->byPid.end()) {
        out.reserve(it->second.size());
        for (std::size_t i : it->second)
            out.push_back(l->clients[i]);
    }
    return out;
}

std::vector<Pid> X11Context::ownersInMappingOrder() {
    const auto l = resolvedListing();
    if (!l->owners) {
        std::vector<Pid> order;
        std::unordered_set<Pid> seen;
        for (x11::WindowId w : l->mappingOrder)
            if (auto it = l->byWindow.find(w); it != l->byWindow.end()) {
                const Pid pid = l->clients[it->second].pid;
                if (seen.insert(pid).second) order.push_back(pid);
            }
        l->owners = std::move(order);
    }
    return *l->owners;
}

void X11Context::note(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
    const auto& changed = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    auto* e = x_->ewmh();
    if (changed.window == x_->root()) {
        listingStale_ = true;
        if (changed.atom == e->_NET_CLIENT_LIST) clientListChanged_ = true;
        if (changed.atom == e->_NET_WORKAREA || changed.atom == e->_NET_CURRENT_DESKTOP ||
            changed.atom == e->_NET_CLIENT_LIST ||
            (gtkWorkAreas_ != XCB_ATOM_NONE && changed.atom == gtkWorkAreas_))
            area_.reset();
        return;
    }
    props_.erase(changed.window);
    if (((changed.atom == e->_NET_WM_STRUT_PARTIAL || changed.atom == e->_NET_WM_STRUT) &&
         areaWindows_.count(changed.window)) ||
        (changed.atom == wmState_ && strutWindows_.count(changed.window)))
        area_.reset();
}

void X11Context::catchUp() {
    x_->peekEvents([this](const xcb_generic_event_t& event) { note(event); });
}

std::vector<const x11::WindowFacts*>
X11Context::propertiesOf(const std::vector<x11::WindowId>& windows,
                         std::vector<x11::WindowFacts>& scratch) {
    catchUp();
    std::vector<const x11::WindowFacts*> out(windows.size(), nullptr);
    std::vector<x11::WindowId> stale;
    std::vector<std::size_t> staleAt;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (auto it = props_.find(windows[i]); it != props_.end()) {
            out[i] = &it->second;
        } else {
            stale.push_back(windows[i]);
            staleAt.push_back(i);
        }
    }
    if (stale.empty()) return out;
    scratch = x11::readWindowProperties(*x_, stale);
    // Only what a PropertyNotify would tell about is kept; an answer of a broken connection
    // is none.
    const bool broken = x_->isBroken();
    for (std::size_t k = 0; k < stale.size(); ++k) {
        const ClientWindow* c = broken ? nullptr : knownClient(stale[k]);
        if (c && c->pid != ownPid_)
            out[staleAt[k]] = &(props_[stale[k]] = scratch[k]);
        else
            out[staleAt[k]] = &scratch[k];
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

X11Context::DesktopArea X11Context::desktopArea() {
    catchUp();
    if (area_) return *area_;
    auto& x = *x_;
    wmState_ = x.atom("WM_STATE");
    // Followed before they are read, so a change made meanwhile is announced.
    std::unordered_set<x11::WindowId> seen;
    std::vector<x11::WindowId> withStrut;
    DesktopArea area;
    area.struts = x11::topLevelStruts(
        x,
        [&](x11::WindowId w) {
            seen.insert(w);
            x.selectEvents(w, XCB_EVENT_MASK_PROPERTY_CHANGE);
        },
        &withStrut);
    area.hints = x11::workAreaHints(x, &gtkWorkAreas_);
    // Windows no longer seen are gone or left a frame; what is selected on the listed clients
    // stays theirs.
    for (x11::WindowId w : areaWindows_)
        if (!seen.count(w) && !known_.count(w)) x.forgetWindow(w);
    areaWindows_ = std::move(seen);
    strutWindows_ = {withStrut.begin(), withStrut.end()};
    x.flush();
    area_ = std::move(area);
    return *area_;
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
    // This program's own description needs no listing: none of the round trips a listing may
    // take, as each time one of its windows is activated.
    if (pid == ownPid_) return describeFrom(pid, Listing{}, {}, {});
    auto apps = describeEach({pid});
    if (apps.empty()) return std::nullopt;
    return std::move(apps.front());
}

std::vector<RunningApplication> X11Context::describeEach(const std::vector<Pid>& pids) {
    const auto l = resolvedListing();
    static const std::vector<std::size_t> none;
    auto windowsOf = [&](Pid pid) -> const std::vector<std::size_t>& {
        auto it = l->byPid.find(pid);
        return it != l->byPid.end() ? it->second : none;
    };
    // Whether an application is hidden needs the state of each of its ordinary windows: asked
    // for all of them together.
    std::vector<x11::WindowId> asked;
    std::vector<std::size_t> askedAt;
    for (Pid pid : pids)
        for (std::size_t i : windowsOf(pid)) {
            const ClientWindow& c = l->clients[i];
            if (c.kind == x11::WindowKind::normal || c.kind == x11::WindowKind::dialog) {
                asked.push_back(c.id);
                askedAt.push_back(i);
            }
        }
    const auto states = areMinimized(asked);
    std::vector<char> minimized(l->clients.size(), 0);
    for (std::size_t k = 0; k < asked.size(); ++k)
        minimized[askedAt[k]] = states[k];
    std::vector<RunningApplication> out;
    out.reserve(pids.size());
    for (Pid pid : pids)
        if (auto app = describeFrom(pid, *l, windowsOf(pid), minimized))
            out.push_back(std::move(*app));
    return out;
}

std::optional<RunningApplication> X11Context::describeFrom(Pid pid, const Listing& listing,
                                                           const std::vector<std::size_t>& clients,
                                                           const std::vector<char>& minimized) {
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
    // A process with a listed window is alive (the list pass tells as much); only one without
    // asks the kernel.
    if (clients.empty() && !launched) return std::nullopt;
    if (clients.empty() && !processAlive(pid)) return std::nullopt;
    const AppIdentity id = identify(pid);
    app.bundleID = id.bundleID;
    app.localizedName = id.name;
    app.bundlePath = id.path;
    bool hasNormal = false;
    bool anyShown = false;
    for (std::size_t i : clients) {
        const ClientWindow& c = listing.clients[i];
        if (c.kind == x11::WindowKind::normal || c.kind == x11::WindowKind::dialog) {
            hasNormal = true;
            anyShown = anyShown || !minimized[i];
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
        // The monitors or the root's size changed: so may the struts' meaning.
        if ((randrEventBase_ && (kind == randrEventBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                 kind == randrEventBase_ + XCB_RANDR_NOTIFY)) ||
            (kind == XCB_CONFIGURE_NOTIFY &&
             reinterpret_cast<const xcb_configure_notify_event_t&>(event).window == x_->root())) {
            primary_.reset();
            area_.reset();
        }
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
