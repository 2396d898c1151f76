#pragma once

// What the X11 services share: the connection, the main-queue scheduler, this program's pid, the
// conversion between root coordinates and the top-left space, the applications behind windows,
// and the X events, handed to whoever listens.

#include "linux/ApplicationIndex.h"
#include "linux/DesktopEntries.h"
#include "linux/Struts.h"
#include "linux/WindowRole.h"
#include "linux/X11Connection.h"
#include "linux/X11Monitors.h"
#include "linux/X11Window.h"
#include "port/Applications.h"
#include "port/HandlerList.h"
#include "port/Pid.h"
#include "port/Scheduler.h"
#include "port/Subscription.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vantory {

// The id of this program's own desktop entry, which serves as its bundle identifier.
inline constexpr const char* ownDesktopId = "com.vantory.Pivora";

// The application behind a process, as far as windows and desktop entries tell.
struct AppIdentity {
    std::optional<std::string> bundleID;
    std::optional<std::string> name;
    std::optional<std::string> path;
    bool hasDesktopEntry = false;
};

// A client window with the traits every service reads.
struct ClientWindow {
    x11::WindowId id = 0;
    Pid pid = 0;
    x11::WindowKind kind = x11::WindowKind::normal;
};

class X11Context {
public:
    X11Context(std::unique_ptr<x11::X11Connection> connection, Scheduler& scheduler,
               std::shared_ptr<ApplicationIndex> applications);
    // Fixed entries, never read again.
    X11Context(std::unique_ptr<x11::X11Connection> connection, Scheduler& scheduler,
               DesktopEntryIndex entries);
    ~X11Context();

    x11::X11Connection& x() { return *x_; }
    Scheduler& scheduler() { return scheduler_; }
    Pid ownPid() const { return ownPid_; }
    // The desktop entries as last read (the index reads them again when their folders change).
    ApplicationIndex::Snapshot entries() const { return applications_->current(); }
    ApplicationIndex& applicationIndex() { return *applications_; }

    // The top-left space has its origin at the primary monitor's top-left corner.
    Rect toTopLeft(const Rect& root);
    Point toTopLeft(Point root);
    Rect toRoot(const Rect& topLeft);
    Point toRoot(Point topLeft);
    // The primary monitor's frame in root coordinates (cached until the monitors change).
    Rect primaryFrame();

    // Client windows of other programs, front to back (ours are never listed).
    std::vector<ClientWindow> clientsFrontToBack();
    // One client window of another program; none when it is gone or ours.
    std::optional<ClientWindow> client(x11::WindowId id);
    std::vector<ClientWindow> clientsOf(Pid pid);
    // The owners of the client list's windows in mapping order (roughly the order applications
    // started), each once; this program is left out.
    std::vector<Pid> ownersInMappingOrder();

    // What the window list reads of windows: their properties as kept current by PropertyNotify,
    // their place read now; one round trip when nothing changed.
    std::vector<x11::WindowFacts> windowFacts(const std::vector<x11::WindowId>& windows);
    // What the usable areas of the monitors are made of: the struts of the top-level windows
    // and the window manager's work areas of the current desktop. Kept until an event says
    // they changed (a strut or a work area set, a window listed or gone, the desktop switched).
    struct DesktopArea {
        std::vector<x11::Strut> struts;
        x11::WorkAreaHints hints;
    };
    DesktopArea desktopArea();
    // Minimised (see x11::isMinimized), from the kept states where the window manager has them.
    std::vector<bool> areMinimized(const std::vector<x11::WindowId>& windows);
    bool isMinimized(x11::WindowId window) { return areMinimized({window}).front(); }
    // The kept _NET_WM_STATE atoms of a window.
    std::vector<xcb_atom_t> states(x11::WindowId window);

    AppIdentity identify(Pid pid);
    // The same from the traits of one of its windows already read (the front-most).
    AppIdentity identify(Pid pid, const WindowIdentity& window);
    std::optional<RunningApplication> describe(Pid pid);
    // The same for many processes over one listing of the windows, in the order given; those
    // not running are left out.
    std::vector<RunningApplication> describeEach(const std::vector<Pid>& pids);

    // Processes started by a launch, so that they count as running before any window shows.
    void noteLaunched(Pid pid, const std::string& bundleID);
    std::vector<Pid> launchedAlive();

    // Windows minimised by hiding their application, restored by unhiding it.
    std::vector<x11::WindowId>& hiddenBy(Pid pid) { return hidden_[pid]; }

    // The time of the user's latest key or button press, which an activation or a launch that
    // it caused carries, so the window manager's focus-stealing prevention lets it through.
    // Core input events read here count by themselves; the input side reports what it reads
    // elsewhere (XInput2).
    void noteUserInput(xcb_timestamp_t time);
    // That time; a fresh server time when the user gave no input yet.
    xcb_timestamp_t userActionTime();
    // Asks the window manager to activate the window for the user's latest input.
    void activate(x11::WindowId w);

    // Reads every X event that arrived and hands it to each listener. Once the connection is
    // broken it calls onConnectionLost, once, and reads nothing more.
    void pump();
    std::function<void()> onConnectionLost;
    Subscription listen(std::function<void(const xcb_generic_event_t&)> listener);
    // Pumps on the scheduler; where the event loop can watch x().fileDescriptor(), it may call
    // pump() itself instead.
    TimerHandle startPolling(Seconds interval);

    // The properties of windows, read for those not kept; pointers into the kept facts (or into
    // scratch for windows not listed, which nothing tells us about). Valid until the next call
    // that reads windows.
    std::vector<const x11::WindowFacts*> propertiesOf(const std::vector<x11::WindowId>& windows,
                                                      std::vector<x11::WindowFacts>& scratch);

private:
    // What one read of the stacking list and the client list tells, and what is worked out from
    // them once: the listed clients of other programs, by window and by owner.
    struct Listing {
        std::vector<x11::WindowId> frontToBack;
        std::vector<x11::WindowId> mappingOrder;
        MonotonicTime scheduled;
        std::chrono::steady_clock::time_point real;
        bool resolved = false;
        // Some listed window had no owner yet: it is asked again at the next read.
        bool unresolved = false;
        std::vector<ClientWindow> clients;
        std::unordered_map<x11::WindowId, std::size_t> byWindow;
        std::unordered_map<Pid, std::vector<std::size_t>> byPid;
        std::optional<std::vector<Pid>> owners;
    };
    // The listing, read again once an event about the root arrived, or once either clock moved
    // on by more than listingLife, so that a caller that reads no events still sees changes made
    // by others soon. A run of reads in one turn shares it.
    // Held by a caller, it stays as it is while a nested read takes a newer one.
    std::shared_ptr<Listing> listing();
    // The same with the clients resolved.
    std::shared_ptr<Listing> resolvedListing();
    // The owner and kind of the listed windows not seen before, in one round trip for all of
    // them together.
    void learn(const std::vector<x11::WindowId>& windows);
    const ClientWindow* knownClient(x11::WindowId w) const;
    void forget(x11::WindowId w);
    std::optional<RunningApplication> describeFrom(Pid pid, const Listing& listing,
                                                   const std::vector<std::size_t>& clients,
                                                   const std::vector<char>& minimized);
    // Applies what an event says to the kept facts.
    void note(const xcb_generic_event_t& event);
    // Applies the events that arrived but were not dispatched yet.
    void catchUp();
    AppIdentity identifyFrom(Pid pid, const WindowIdentity& window, bool hasWindows);

    std::unique_ptr<x11::X11Connection> x_;
    Scheduler& scheduler_;
    std::shared_ptr<ApplicationIndex> applications_;
    Subscription applicationsChanged_;
    Pid ownPid_;
    std::optional<Rect> primary_;
    static constexpr Seconds listingLife{0.02};
    std::shared_ptr<Listing> listing_;
    // An event said the root's lists changed: the listing is read again at its next use (not
    // at once, since a caller may still hold it).
    bool listingStale_ = false;
    // The clients' list changed since the windows were last resolved, or the list then: a window
    // that closed between two listings may have given its number to one that opened since.
    bool clientListChanged_ = false;
    std::vector<x11::WindowId> resolvedMapping_;
    uint8_t randrEventBase_ = 0;
    std::map<Pid, AppIdentity> identities_;
    // Owner and kind of the listed windows (neither changes while a window is listed); windows
    // without an owner yet are asked again.
    std::unordered_map<x11::WindowId, ClientWindow> known_;
    // The properties of listed windows (those we select PropertyChange on), dropped when one
    // changes and read again when next asked.
    std::unordered_map<x11::WindowId, x11::WindowFacts> props_;
    std::optional<DesktopArea> area_;
    // The windows the kept area was read from, followed for a strut set or removed; of those,
    // the ones with a strut, whose WM_STATE tells they were withdrawn or minimised.
    std::unordered_set<x11::WindowId> areaWindows_;
    std::unordered_set<x11::WindowId> strutWindows_;
    xcb_atom_t gtkWorkAreas_ = XCB_ATOM_NONE;
    xcb_atom_t wmState_ = XCB_ATOM_NONE;
    std::map<Pid, std::string> launched_;
    std::map<Pid, std::vector<x11::WindowId>> hidden_;
    // A listener may cancel its own subscription, or another's, while it runs.
    HandlerList<std::function<void(const xcb_generic_event_t&)>> listeners_;
    xcb_timestamp_t userTime_ = XCB_CURRENT_TIME;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vantory
