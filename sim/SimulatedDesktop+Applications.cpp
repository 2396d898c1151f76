// Running applications, launching and the workspace notifications of the simulated desktop.

#include "sim/SimFormat.h"
#include "sim/SimulatedDesktop.h"
#include "sim/SimulatedDesktopRegistry.h"

#include "core/Text.h"

#include <algorithm>

namespace vantory {

namespace {

// Folds only A to Z; other bytes, such as those of UTF-8 text, must match exactly. The sizes are
// compared first because std::equal reads as many characters from b as a has.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// Settings left at their defaults are omitted, except arguments and activation: a default
// configuration reads "args=[] activate=1". A newInstance that was explicitly set to false is
// still written, as 0.
std::string configurationText(const OpenConfiguration& c) {
    std::string out =
        "args=" + simlog::list(c.arguments) + " activate=" + (c.activates ? "1" : "0");
    if (c.hides) out += " hide=1";
    if (c.createsNewApplicationInstance)
        out += std::string(" newInstance=") + (*c.createsNewApplicationInstance ? "1" : "0");
    if (c.workingDirectory) out += " folder=" + *c.workingDirectory;
    return out;
}

} // namespace

// The pointer leads into apps_, so look the application up again after anything that adds or
// removes applications.
SimulatedDesktop::App* SimulatedDesktop::findApp(Pid pid) {
    auto it = std::ranges::find(apps_, pid, &App::pid);
    return it == apps_.end() ? nullptr : &*it;
}

const SimulatedDesktop::App* SimulatedDesktop::findApp(Pid pid) const {
    auto it = std::ranges::find(apps_, pid, &App::pid);
    return it == apps_.end() ? nullptr : &*it;
}

// A copy of the state at this moment; later changes to the application do not reach it. The name
// is repaired to valid UTF-8 on the way out, while the spec keeps its raw bytes.
RunningApplication SimulatedDesktop::snapshot(const App& app) const {
    RunningApplication r;
    r.pid = app.pid;
    r.bundleID = app.spec.bundleID;
    if (app.spec.name) r.localizedName = text::repairUtf8(*app.spec.name);
    r.activationPolicy = app.spec.policy;
    r.bundlePath = app.spec.bundlePath;
    r.isHidden = app.spec.hidden;
    return r;
}

// ---- Direct state

Pid SimulatedDesktop::addApplication(SimAppSpec spec) {
    // Each call takes the next pid, so adding the same spec twice makes two separate instances.
    App app;
    app.pid = nextPid_++;
    app.spec = std::move(spec);
    apps_.push_back(std::move(app));
    return apps_.back().pid;
}

void SimulatedDesktop::removeApplication(Pid pid) {
    // The numbers are collected first so that removeWindow does not run while windows_ is being
    // iterated.
    std::vector<std::uint32_t> owned;
    for (const auto& [n, w] : windows_)
        if (w.owner == pid) owned.push_back(n);
    for (auto n : owned)
        removeWindow(n);
    std::erase_if(apps_, [pid](const App& a) { return a.pid == pid; });
    // No other application is promoted in its place; there is simply no frontmost one until the
    // next activation.
    if (frontmost_ == pid) frontmost_.reset();
    if (dockPid_ == pid) dockPid_.reset();
}

// A pid goes through a full activation, including the notification to observers; nullopt clears
// the state silently.
void SimulatedDesktop::setFrontmost(std::optional<Pid> pid) {
    if (pid)
        activateInternally(*pid);
    else
        frontmost_.reset();
}

// An unknown pid is ignored. The window number is stored as given, without a check that the window
// exists or belongs to the application.
void SimulatedDesktop::setFocusedWindow(Pid pid, std::optional<std::uint32_t> number) {
    if (auto* app = findApp(pid)) app->focusedWindow = number;
}

void SimulatedDesktop::setMainWindow(Pid pid, std::optional<std::uint32_t> number) {
    if (auto* app = findApp(pid)) app->mainWindow = number;
}

void SimulatedDesktop::installApplication(SimInstalledApp app) {
    installed_.push_back(std::move(app));
}

// The bundle identifier must match exactly, unlike in applicationPath. The pointer lets the caller
// change the installed entry in place, which affects later launches.
SimInstalledApp* SimulatedDesktop::installedApplication(std::string_view bundleID) {
    for (auto& inst : installed_)
        if (inst.app.bundleID && *inst.app.bundleID == bundleID) return &inst;
    return nullptr;
}

void SimulatedDesktop::setURLHandler(std::string scheme, std::string bundleID) {
    urlHandlers_[std::move(scheme)] = std::move(bundleID);
}

const SimAppSpec* SimulatedDesktop::application(Pid pid) const {
    const App* app = findApp(pid);
    return app ? &app->spec : nullptr;
}

bool SimulatedDesktop::enhancedUserInterface(Pid pid) const {
    const App* app = findApp(pid);
    return app && app->enhancedUserInterface;
}

void SimulatedDesktop::setEnhancedUserInterface(Pid pid, bool on) {
    if (auto* app = findApp(pid)) app->enhancedUserInterface = on;
}

// The common path of setFrontmost, activate, activateWindow and open. It neither logs nor asks for
// injected failures; that is left to the callers. Activating unhides the application and notifies
// observers even if it was frontmost already. With windows 1, 2, 3, 4 from front to back, of which
// the application owns 2 and 4, the order becomes 2, 4, 1, 3. Every number in zOrder_ must exist
// in windows_, or at throws.
void SimulatedDesktop::activateInternally(Pid pid) {
    App* app = findApp(pid);
    if (!app) return;
    app->spec.hidden = false;
    frontmost_ = pid;
    // The application's windows come forward together, keeping their own order.
    std::ranges::stable_partition(zOrder_,
                                  [&](std::uint32_t n) { return windows_.at(n).owner == pid; });
    postActivation(pid);
}

// The application is captured now and delivered later, so observers see it as it was at
// activation, even if it has changed or quit since.
void SimulatedDesktop::postActivation(Pid pid) {
    std::optional<RunningApplication> app;
    if (const App* a = findApp(pid)) app = snapshot(*a);
    for (const auto& weak : registry_->activation.snapshot()) {
        // Holding only a weak pointer means a handler that is gone by the time the task runs is
        // skipped.
        postGuarded([weak, app] {
            if (auto h = weak.lock()) (*h)(app);
        });
    }
}

// ---- Applications

std::vector<RunningApplication> SimulatedDesktop::runningApplications() {
    std::vector<RunningApplication> out;
    for (const auto& app : apps_)
        out.push_back(snapshot(app));
    return out;
}

std::optional<RunningApplication> SimulatedDesktop::frontmostApplication() {
    if (!frontmost_) return std::nullopt;
    const App* app = findApp(*frontmost_);
    if (!app) return std::nullopt;
    return snapshot(*app);
}

std::optional<std::string> SimulatedDesktop::ownBundleID() {
    const App* app = findApp(ownPid_);
    return app ? app->spec.bundleID : std::nullopt;
}

std::optional<std::string> SimulatedDesktop::ownBundlePath() {
    const App* app = findApp(ownPid_);
    return app ? app->spec.bundlePath : std::nullopt;
}

bool SimulatedDesktop::activate(Pid pid) {
    record("activate " + std::to_string(pid));
    // The call is recorded before this check, so failed attempts appear in the log as well.
    if (shouldFail({"activate"}) || !findApp(pid)) return false;
    activateInternally(pid);
    return true;
}

bool SimulatedDesktop::activateWindow(std::uint32_t windowNumber) {
    record("activateWindow " + std::to_string(windowNumber));
    auto* w = window(windowNumber);
    if (shouldFail({"activateWindow"}) || !w || !findApp(w->owner)) return false;
    // Copied so that the steps below do not depend on the window pointer.
    const Pid owner = w->owner;
    w->minimized = false;
    if (auto* app = findApp(owner)) app->spec.hidden = false;
    // Must come before activateInternally, which keeps the relative order of the application's
    // windows: the raised window then ends up in front of its siblings.
    raise(windowNumber);
    activateInternally(owner);
    return true;
}

bool SimulatedDesktop::hide(Pid pid) {
    record("hide " + std::to_string(pid));
    App* app = findApp(pid);
    if (shouldFail({"hide"}) || !app) return false;
    // Only the flag changes; frontmost_ and the window order stay as they are.
    app->spec.hidden = true;
    return true;
}

bool SimulatedDesktop::unhide(Pid pid) {
    record("unhide " + std::to_string(pid));
    App* app = findApp(pid);
    if (shouldFail({"unhide"}) || !app) return false;
    app->spec.hidden = false;
    return true;
}

// ---- Workspace

const SimInstalledApp* SimulatedDesktop::installedAt(std::string_view path) const {
    for (const auto& inst : installed_)
        if (inst.app.bundlePath && *inst.app.bundlePath == path) return &inst;
    return nullptr;
}

std::optional<std::string> SimulatedDesktop::applicationPath(std::string_view bundleID) {
    // Installed applications win. The second loop finds those that are only running, such as this
    // program itself in DesktopFixture.
    for (const auto& inst : installed_)
        if (inst.app.bundleID && inst.app.bundlePath &&
            equalsIgnoringAsciiCase(*inst.app.bundleID, bundleID))
            return inst.app.bundlePath;
    for (const auto& app : apps_)
        if (app.spec.bundleID && app.spec.bundlePath &&
            equalsIgnoringAsciiCase(*app.spec.bundleID, bundleID))
            return app.spec.bundlePath;
    return std::nullopt;
}

std::optional<std::string> SimulatedDesktop::executablePath(std::string_view applicationPath) {
    // Only installed applications are searched, so a running one that was never installed has no
    // executable here.
    const auto* inst = installedAt(applicationPath);
    return inst ? inst->executablePath : std::nullopt;
}

// Starts a new instance but does not activate it; open decides that afterwards from the
// configuration.
Pid SimulatedDesktop::launch(const SimInstalledApp& installed) {
    Pid pid = addApplication(installed.app);
    // Made back to front, so that the first one listed ends up in front.
    for (auto it = installed.windowsAtLaunch.rbegin(); it != installed.windowsAtLaunch.rend(); ++it)
        addWindow(pid, *it);
    return pid;
}

// The shared end of openApplication, openDocuments and both URL calls. It either fails, hands the
// request to a running instance, or launches a new one after its delay. Each outcome is posted or
// scheduled, so the completion does not run inside this call.
void SimulatedDesktop::open(const std::string& applicationPath, const char* operation,
                            SimOpenRequest request, const OpenConfiguration& configuration,
                            OpenCompletion completion) {
    // Moves the completion away, so it can be used once only; both uses return straight after it.
    auto fail = [this, &completion](std::string message) {
        postGuarded([completion = std::move(completion), message = std::move(message)] {
            completion(OpenError{message});
        });
    };
    if (shouldFail({operation})) return fail("injected failure");

    const SimInstalledApp* installed = installedAt(applicationPath);
    auto running = std::ranges::find_if(apps_, [&](const App& a) {
        return a.spec.bundlePath && *a.spec.bundlePath == applicationPath;
    });
    // Copied, so the later task does not rely on the installed entry. It is empty for an
    // application that is running but not installed, and is then skipped.
    SimOpenHandler handler = installed ? installed->onOpen : SimOpenHandler{};
    // Runs once the instance exists: the application takes the request, then comes forward.
    auto finish = [this, handler, request, configuration, completion](Pid pid,
                                                                      bool launched) mutable {
        // The task runs later, and the application may have been removed in the meantime.
        if (!findApp(pid)) return completion(OpenError{"the application quit"});
        request.launched = launched;
        if (handler) handler(*this, pid, request);
        if (configuration.activates) activateInternally(pid);
        // Has to follow activation, which clears the hidden flag. With both settings on, the
        // application ends up frontmost and hidden.
        if (configuration.hides) findApp(pid)->spec.hidden = true;
        completion(snapshot(*findApp(pid)));
    };

    // Comparing the optional with true treats unset and false alike: both reuse the running
    // instance, and only an explicit true launches another.
    if (running != apps_.end() && configuration.createsNewApplicationInstance != true) {
        // The pid is copied because the iterator may no longer be valid when the task runs.
        Pid pid = running->pid;
        postGuarded([finish, pid]() mutable { finish(pid, false); });
        return;
    }
    // finish took a copy of the completion, so fail still has the original to move from.
    if (!installed) return fail("no application at " + applicationPath);
    // Tells the delayed task whether the desktop still exists. The scheduler can outlive it, as in
    // DesktopFixture where it is declared first, and the task must not touch this after that.
    std::weak_ptr<Registry> alive = registry_;
    scheduler_.after(installed->launchDelay, [this, alive, app = *installed, finish]() mutable {
        if (!alive.lock()) return;
        finish(launch(app), true);
    });
}

void SimulatedDesktop::openApplication(const std::string& applicationPath,
                                       const OpenConfiguration& configuration,
                                       OpenCompletion completion) {
    const auto* inst = installedAt(applicationPath);
    // The log names the bundle identifier when the path is installed and falls back to the path,
    // so a failed open still shows what was asked for.
    std::string who = inst && inst->app.bundleID ? *inst->app.bundleID : applicationPath;
    record("open " + who + " " + configurationText(configuration));
    SimOpenRequest request;
    request.arguments = configuration.arguments;
    open(applicationPath, "openApplication", std::move(request), configuration,
         std::move(completion));
}

void SimulatedDesktop::openDocuments(const std::vector<std::string>& documentPaths,
                                     const std::string& applicationPath,
                                     const OpenConfiguration& configuration,
                                     OpenCompletion completion) {
    const auto* inst = installedAt(applicationPath);
    std::string who = inst && inst->app.bundleID ? *inst->app.bundleID : applicationPath;
    record("openDocuments " + who + " " + simlog::list(documentPaths) + " " +
           configurationText(configuration));
    SimOpenRequest request;
    request.documents = documentPaths;
    request.arguments = configuration.arguments;
    open(applicationPath, "openDocuments", std::move(request), configuration,
         std::move(completion));
}

std::string SimulatedDesktop::urlScheme(const std::string& url) const {
    auto colon = url.find(':');
    if (colon == std::string::npos) return {};
    std::string scheme = url.substr(0, colon);
    for (auto& c : scheme)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
    return scheme;
}

void SimulatedDesktop::openURLWithConfiguration(const std::string& url,
                                                const OpenConfiguration& configuration,
                                                OpenCompletion completion) {
    record("openURL " + url + " " + configurationText(configuration));
    // Goes from scheme to bundle identifier to path: in DesktopFixture, "https" leads to
    // com.google.Chrome and then to "/Applications/Google Chrome.app". A handler whose application
    // has no known path counts as no handler.
    auto handler = urlHandlers_.find(urlScheme(url));
    std::optional<std::string> path;
    if (handler != urlHandlers_.end()) path = applicationPath(handler->second);
    if (shouldFail({"openURL"}) || !path) {
        // Posted rather than called directly, so the caller gets its error later, just as it would
        // get a success.
        postGuarded([completion = std::move(completion)] {
            completion(OpenError{"no application opens this URL"});
        });
        return;
    }
    SimOpenRequest request;
    request.url = url;
    request.arguments = configuration.arguments;
    open(*path, "openURL", std::move(request), configuration, std::move(completion));
}

bool SimulatedDesktop::openURL(const std::string& url) {
    record("openURL " + url);
    auto handler = urlHandlers_.find(urlScheme(url));
    std::optional<std::string> path;
    if (handler != urlHandlers_.end()) path = applicationPath(handler->second);
    if (shouldFail({"openURL"}) || !path) return false;
    SimOpenRequest request;
    request.url = url;
    // The outcome is dropped: true says that a handler was found, not that the open succeeded. The
    // default configuration activates the application and reuses a running instance.
    open(*path, "openURL", std::move(request), OpenConfiguration{}, [](OpenResult) {});
    return true;
}

Subscription SimulatedDesktop::observeApplicationActivated(
    std::function<void(std::optional<RunningApplication>)> handler) {
    // Kept in the registry, where postActivation finds it at the next activation.
    return registry_->activation.add(Registry::ActivationHandler(std::move(handler)));
}

Subscription SimulatedDesktop::observeActiveSpaceChanged(std::function<void()> handler) {
    return registry_->spaceChange.add(Registry::SpaceHandler(std::move(handler)));
}

} // namespace vantory
