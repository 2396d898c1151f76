#include "app/TacticalActionsEngine.h"

#include "app/CachedAgentScan.h"
#include "app/WindowEngine.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vantory {

namespace {

// Tried in this order when no session is known.
constexpr std::array<std::string_view, 4> fallbackAgentApps{
    "com.anthropic.claudefordesktop", ghosttyBundleIdentifier, "com.todesktop.230313mzl4w4u92",
    "com.apple.Terminal"};

} // namespace

TacticalActionsEngine::TacticalActionsEngine(VantoryStore& store, WindowEngine& windowEngine,
                                             TacticalActionsServices services,
                                             TacticalOverlayServices overlays, AgentScan scan,
                                             ApplyWorkspace applyWorkspace)
    : store(store), windowEngine(windowEngine), services_(std::move(services)), overlays_(overlays),
      applyWorkspace_(std::move(applyWorkspace)), scan_(std::move(scan)) {
    if (!applyWorkspace_)
        applyWorkspace_ = [this](const WorkspaceGroup& group) {
            this->windowEngine.applyGroup(group, std::nullopt, false);
        };
    if (!scan_) {
        // Shared with the scans still running when the engine goes.
        auto cache =
            std::make_shared<CachedAgentScan>(services_.agentFolderWatch, services_.agentFiles);
        scan_ = [cache](const std::filesystem::path& home, WallTime now) {
            return cache->scan(home, now);
        };
    }
    // Focus Dim hides the moment a compositing manager quits (a dim without one is black) and
    // comes back when one starts, without waiting for the next change of focus.
    compositingWatch_ = overlays_.compositing.observeAvailability([this] {
        if (this->store.focusSpotlightEnabled()) refreshFocusSpotlight();
    });
}

TacticalActionsEngine::~TacticalActionsEngine() {
    agentTimer_.cancel();
    agentFoldersChanged_.cancel();
    wallClockSet_.cancel();
    shieldClaimRetry_.cancel();
}

void TacticalActionsEngine::start() {
    claimMeetingShield();
    removeAbandonedStaging();
    agentTimer_.cancel();
    agentFoldersChanged_.cancel();
    scanning_ = true;
    // A set clock moves every session's age at once: a scan sees where they stand now. While
    // the scans are polled, the next tick comes soon enough.
    wallClockSet_.cancel();
    wallClockSet_ =
        services_.scheduler.whenWallClockSet([this, alive = std::weak_ptr<int>(alive_)] {
            if (!alive.lock() || !scanning_ || pollingAgents_) return;
            wallClockSetInScan_ = true;
            scanAgentsSoon();
        });
    // Until a scan is in and shows whether the watch tells of changes.
    pollAgents();
    scheduleAgentScan();
}

void TacticalActionsEngine::pollAgents() {
    pollingAgents_ = true;
    agentTimer_.cancel();
    agentTimer_ = services_.scheduler.every(agentScanInterval, agentScanTolerance,
                                            [alive = std::weak_ptr<int>(alive_), this] {
                                                if (alive.lock()) scheduleAgentScan();
                                            });
}

void TacticalActionsEngine::stop() {
    scanning_ = false;
    agentTimer_.cancel();
    agentFoldersChanged_.cancel();
    wallClockSet_.cancel();
    shieldClaimRetry_.cancel();
    dropFocusPanel();
}

void TacticalActionsEngine::scheduleAgentScan() {
    const auto generation = ++scansStarted_;
    lastAgentScan_ = services_.scheduler.monotonicNow();
    wallClockSetInScan_ = false;
    // The watch may start afresh during the scan: it is watched again once the scan is in.
    agentFoldersChanged_.cancel();
    if (!pollingAgents_) agentTimer_.cancel();
    inBackground([scan = scan_, home = services_.home,
                  now = services_.scheduler.wallNow()] { return scan(home, now); },
                 [this, generation](std::vector<AgentSessionInfo> sessions) {
                     if (scanning_ && generation == scansStarted_) awaitAgentChanges(sessions);
                     publishAgentSessions(generation, std::move(sessions));
                 });
}

Seconds TacticalActionsEngine::agentIntervalLeft() const {
    const Seconds since = services_.scheduler.monotonicNow() - lastAgentScan_;
    return std::max(Seconds(0), agentScanInterval - since);
}

void TacticalActionsEngine::scanAgentsSoon() {
    // A transcript being written changes all the time: at most a scan an interval.
    agentTimer_.cancel();
    agentTimer_ = services_.scheduler.after(agentIntervalLeft(), [this] { scheduleAgentScan(); });
}

void TacticalActionsEngine::awaitAgentChanges(const std::vector<AgentSessionInfo>& sessions) {
    auto& scheduler = services_.scheduler;
    std::weak_ptr<int> alive = alive_;
    agentFoldersChanged_ = services_.agentFolderWatch.whenChanged(scheduler, [this, alive] {
        if (alive.lock() && scanning_) scanAgentsSoon();
    });
    if (!agentFoldersChanged_.isActive()) {
        // Nothing tells of changes: every interval, as long as the engine runs.
        if (!pollingAgents_) pollAgents();
        return;
    }
    pollingAgents_ = false;
    // The scan took its ages on the clock before it was set.
    if (wallClockSetInScan_) {
        scanAgentsSoon();
        return;
    }
    agentTimer_.cancel();
    auto wait = untilNextAgeLimit(sessions, scheduler.wallNow());
    // Nothing else moves an age across a limit, but a set clock the scheduler may not tell of.
    if (!wallClockSet_.isActive())
        wait = std::min(wait.value_or(agentScanLongestWait), agentScanLongestWait);
    if (!wait) return;
    agentTimer_ =
        scheduler.after(std::max(*wait, agentIntervalLeft()), [this] { scheduleAgentScan(); });
}

void TacticalActionsEngine::publishAgentSessions(std::uint64_t generation,
                                                 std::vector<AgentSessionInfo> sessions) {
    // Scans may overlap; one that started earlier never replaces what a later one found.
    if (generation < newestPublishedScan_) return;
    newestPublishedScan_ = generation;
    store.setAgentSessions(std::move(sessions));
}

namespace {

// The running instances of an application named by the hosts' identifiers, else of the
// desktop entries it goes by on Linux.
std::vector<RunningApplication> runningHost(Applications& applications, std::string_view bundleID) {
    auto running = runningApplications(applications, bundleID);
    for (auto id : linuxDesktopIdentifiers(bundleID)) {
        if (!running.empty()) break;
        running = runningApplications(applications, id);
    }
    return running;
}

} // namespace

void TacticalActionsEngine::jumpToAgent() {
    const auto& sessions = store.agentSessions();
    if (!sessions.empty()) {
        focus(sessions.front());
        return;
    }
    for (auto bundleID : fallbackAgentApps) {
        auto running = runningHost(services_.applications, bundleID);
        if (running.empty()) continue;
        const auto& app = running.front();
        services_.applications.unhide(app.pid);
        services_.applications.activate(app.pid);
        std::string name =
            app.localizedName && !app.localizedName->empty() ? *app.localizedName : "Agent";
        toast("Jumped to " + name, "Focused active coding tool", "cpu.fill", "#A78BFA");
        return;
    }
    toast("No Active Agents", "Start Claude Code, Codex or Cursor", "cpu", "#94A3B8");
}

void TacticalActionsEngine::focus(const AgentSessionInfo& session) {
    // An agent that runs in a terminal is found by its process, whichever terminal hosts it; the
    // process table is read in the background.
    if (!services_.processTable || !services_.windowList ||
        agentCommandNames(session.kind).empty()) {
        focusHostApplication(session);
        return;
    }
    inBackground([table = services_.processTable] { return table->processes(); },
                 [this, session](std::vector<ProcessEntry> processes) {
                     if (!focusHostWindow(session, processes)) focusHostApplication(session);
                 });
}

bool TacticalActionsEngine::focusHostWindow(const AgentSessionInfo& session,
                                            const std::vector<ProcessEntry>& processes) {
    auto listed = services_.windowList->copyWindowList(WindowListScope::allWindows);
    if (!listed) return false;
    std::vector<OwnedWindow> windows;
    for (const auto& w : *listed)
        if (w.layer == 0 && w.ownerPID) windows.push_back({w.number, *w.ownerPID});
    const auto window = agentHostWindow(processes, windows, session.kind, session.folder);
    if (!window || !services_.applications.activateWindow(*window)) return false;
    reportFocused(session);
    return true;
}

void TacticalActionsEngine::focusHostApplication(const AgentSessionInfo& session) {
    const auto ids = appBundleIdentifiers(session.kind);
    for (auto bundleID : ids) {
        auto running = runningHost(services_.applications, bundleID);
        if (running.empty()) continue;
        const auto pid = running.front().pid;
        services_.applications.unhide(pid);
        services_.applications.activate(pid);
        reportFocused(session);
        return;
    }
    if (ids.empty()) return;
    // Installed but not running: launched quietly; a failed launch is not reported.
    auto path = services_.workspace.applicationPath(ids.front());
    for (auto id : linuxDesktopIdentifiers(ids.front())) {
        if (path) break;
        path = services_.workspace.applicationPath(id);
    }
    if (path) services_.workspace.openApplication(*path, OpenConfiguration{}, [](OpenResult) {});
}

void TacticalActionsEngine::reportFocused(const AgentSessionInfo& session) {
    hapticTick();
    toast(std::string(displayName(session.kind)),
          session.projectName + " \xC2\xB7 " + std::string(label(session.status)), "cpu.fill",
          accentHex(session.kind));
}

void TacticalActionsEngine::hapticTick() {
    if (store.hapticsEnabled()) services_.haptics.perform(HapticPattern::levelChange);
}

void TacticalActionsEngine::toast(std::string title, std::string subtitle, std::string_view symbol,
                                  std::string_view accent) {
    onToast(ActionToastPayload{Uuid::random(), std::move(title), std::move(subtitle),
                               std::string(symbol), std::string(accent)});
}

} // namespace vantory
