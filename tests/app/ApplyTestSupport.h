/*
 * Puts a window engine, its store and its session launchers on one simulated desktop whose clock
 * the test moves by hand. A group from slotFor or columnsOf goes through ApplyWorld to the engine,
 * and the engine's callback keeps the last report and counts how many came. Applications and
 * windows are either added before an apply or scheduled to appear while virtual time runs.
 * Starting an apply does not move the clock, so a test must use applyToEnd or advance the
 * scheduler itself.
 */
#pragma once

// A whole simulated desktop with a window engine that can apply workspaces: the two-screen
// fixture, a store and real session launchers in a temporary home, and helpers to build groups,
// run applies in virtual time and read what happened.

#include "app/BrowserLauncher.h"
#include "app/TerminalLauncher.h"
#include "app/VantoryStore.h"
#include "app/WindowEngine.h"
#include "sim/DesktopFixture.h"
#include "sim/SimulatedBrowserData.h"
#include "tests/app/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantory::testing {

struct ApplyWorld {
    ApplyWorld() {
        // The store and the terminal launcher get the same support folder, which lies beside the
        // home folder and not inside it.
        std::filesystem::create_directories(home());
        store = std::make_unique<VantoryStore>(VantoryStoreEnvironment{
            fx.scheduler, fx.desktop, fx.desktop, temp.path() / "support", {}});
        terminalLauncher =
            std::make_unique<TerminalLauncher>(fx.desktop, home(), temp.path() / "support");
        browserLauncher = std::make_unique<BrowserLauncher>(BrowserLauncherServices{
            fx.desktop, fx.desktop, fx.desktop, fx.desktop, browserData, browserData, browserData});
        // The engine gets plain pointers to the launchers, so both must exist before it and
        // outlive it.
        engine = std::make_unique<WindowEngine>(
            *store, fx.ports(),
            ApplyServices{terminalLauncher.get(), browserLauncher.get(), home().string()});
        engine->onFocusCutoutsChanged = [this] { ++cutoutsChanged; };
    }
    // Destroys the engine while every other member is alive. Members go in reverse order, so
    // report would otherwise be gone before the engine whose callback writes to it.
    ~ApplyWorld() { engine.reset(); }

    std::filesystem::path home() const { return temp.path() / "home"; }
    SimulatedDesktop& desktop() { return fx.desktop; }
    ManualScheduler& scheduler() { return fx.scheduler; }
    double now() const { return elapsed(fx.scheduler); }

    Pid addApp(const std::string& bundleID, const std::string& name,
               ActivationPolicy policy = ActivationPolicy::regular) {
        SimAppSpec spec;
        spec.bundleID = bundleID;
        spec.name = name;
        spec.bundlePath = "/Applications/" + name + ".app";
        spec.policy = policy;
        return fx.desktop.addApplication(spec);
    }
    std::uint32_t addWindow(Pid owner, Rect frame, std::string title = "Window") {
        SimWindowSpec spec;
        spec.title = std::move(title);
        spec.frame = frame;
        return fx.desktop.addWindow(owner, spec);
    }
    std::uint32_t addWindow(Pid owner, SimWindowSpec spec) {
        return fx.desktop.addWindow(owner, spec);
    }
    // A window that shows after delay seconds of virtual time.
    void addWindowLater(double delay, Pid owner, SimWindowSpec spec) {
        // The task holds its own copy of spec, because the argument is gone by the time the delay
        // has passed.
        fx.scheduler.after(Seconds{delay},
                           [this, owner, spec] { fx.desktop.addWindow(owner, spec); });
    }
    // number must belong to an existing window, since the lookup is dereferenced at once.
    Rect frameOf(std::uint32_t number) { return fx.desktop.window(number)->frame; }

    // Starts an apply; its report (if any) lands in report.
    void apply(const WorkspaceGroup& group, std::optional<Screen> screen = std::nullopt,
               bool relaunch = false) {
        engine->applyGroup(group, std::move(screen), relaunch,
                           [this](const WorkspaceApplyReport& r) {
                               ++reports;
                               report = r;
                           });
    }
    // Applies and runs virtual time until nothing is left to do.
    std::optional<WorkspaceApplyReport> applyToEnd(const WorkspaceGroup& group,
                                                   std::optional<Screen> screen = std::nullopt,
                                                   bool relaunch = false) {
        // Clears the report of an earlier apply, so an empty result means that this apply gave
        // none.
        report.reset();
        apply(group, std::move(screen), relaunch);
        fx.scheduler.advanceUntilIdle(Seconds{60});
        return report;
    }
    // The target frame each slot gets on a screen.
    FrameMap targetFrames(const WorkspaceGroup& group, const Screen& screen) {
        // Resolves the repaired layout, inside the usable area the engine itself works out, so
        // tests need no margins of their own.
        return LayoutResolver::frames(LayoutResolver::repairLayout(group),
                                      engine->usableFrame(screen, fx.desktop.screens().at(0)));
    }

    DesktopFixture fx;
    TempFolder temp;
    SimulatedBrowserData browserData;
    std::unique_ptr<VantoryStore> store;
    std::unique_ptr<TerminalLauncher> terminalLauncher;
    std::unique_ptr<BrowserLauncher> browserLauncher;
    std::unique_ptr<WindowEngine> engine;
    std::optional<WorkspaceApplyReport> report;
    // Tells one report from several, which report alone cannot, as each overwrites the last.
    int reports = 0;
    int cutoutsChanged = 0;
};

inline LayoutSlot slotFor(std::string bundleID, std::string appName, NormalizedRect rect) {
    LayoutSlot s;
    // A new id each time keeps two slots of the same application apart.
    s.id = Uuid::random();
    s.bundleID = std::move(bundleID);
    s.appName = std::move(appName);
    s.rect = rect;
    return s;
}

// Side-by-side columns, one slot per application.
inline WorkspaceGroup columnsOf(std::string name,
                                const std::vector<std::pair<std::string, std::string>>& apps) {
    WorkspaceGroup g;
    g.id = Uuid::random();
    g.name = std::move(name);
    g.gap = 8;
    g.outerPadding = 8;
    // A double, because i / n in whole numbers would put every column at 0. Three applications
    // start at 0, 1/3 and 2/3, each 1/3 wide and full height. An empty list never reaches the
    // division and gives a group without slots.
    const double n = static_cast<double>(apps.size());
    for (std::size_t i = 0; i < apps.size(); ++i)
        g.slots.push_back(
            slotFor(apps[i].first, apps[i].second, {static_cast<double>(i) / n, 0, 1.0 / n, 1}));
    return g;
}

} // namespace vantory::testing
