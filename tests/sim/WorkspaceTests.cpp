/*
 * Exercises the simulated workspace: listing applications, opening them with or without documents
 * and URLs, and observing activation and Space changes. An open call returns at once and reports
 * through a completion that the scheduler runs later, and the fixture gathers these in results.
 * Tests therefore advance virtual time before reading results, and clear it before another open
 * whose outcome they count.
 */
#include "sim/DesktopFixture.h"

#include <gtest/gtest.h>

namespace vantory {
namespace {

class SimWorkspace : public ::testing::Test {
protected:
    DesktopFixture f;
    SimulatedDesktop& d = f.desktop;

    // Opens and records the one completion.
    std::vector<OpenResult> results;
    // The completion keeps a pointer to the fixture and appends, so one that ran twice would show
    // up as an extra result.
    OpenCompletion record() {
        return [this](OpenResult r) { results.push_back(std::move(r)); };
    }
    Pid openedPid() const {
        // The ASSERT macros return void and cannot be used in a function with a value. A failed
        // check is recorded here, and 0 stands for no application.
        EXPECT_EQ(results.size(), 1u);
        if (results.size() != 1 || !std::holds_alternative<RunningApplication>(results[0]))
            return 0;
        return std::get<RunningApplication>(results[0]).pid;
    }
};

TEST_F(SimWorkspace, RunningApplicationsInSystemOrderWithOwnIdentity) {
    auto apps = d.runningApplications();
    ASSERT_EQ(apps.size(), 5u);
    EXPECT_EQ(apps[0].pid, d.ownPid());
    EXPECT_EQ(apps[0].activationPolicy, ActivationPolicy::accessory);
    EXPECT_EQ(d.ownBundleID(), DesktopFixture::ownBundleID);
    EXPECT_EQ(d.frontmostApplication()->pid, f.terminal);
    EXPECT_EQ(runningApplications(d, "com.apple.dock").size(), 1u);
    EXPECT_EQ(runningApplication(d, f.browser)->localizedName, "Google Chrome");
    // Bundle identifiers match without regard to case.
    EXPECT_EQ(d.applicationPath("COM.APPLE.TERMINAL"),
              "/System/Applications/Utilities/Terminal.app");
    EXPECT_EQ(d.applicationPath("com.example.missing"), std::nullopt);
    EXPECT_EQ(d.executablePath("/Applications/Google Chrome.app"),
              DesktopFixture::browserExecutable);
}

TEST_F(SimWorkspace, OpeningAnApplicationThatIsNotRunningLaunchesItAfterItsDelay) {
    auto path = *d.applicationPath(DesktopFixture::textEditBundleID);
    d.openApplication(path, {.activates = true, .arguments = {"--flag", "a b"}}, record());
    EXPECT_EQ(d.eventLog().back(), "open com.apple.TextEdit args=[--flag, a b] activate=1");

    // The launch takes 0.5 seconds in all. At 0.4 there is neither a completion nor a running
    // application, and the next 0.1 brings both.
    f.scheduler.advance(Seconds{0.4});
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(runningApplications(d, DesktopFixture::textEditBundleID).empty());

    f.scheduler.advance(Seconds{0.1});
    Pid pid = openedPid();
    ASSERT_NE(pid, 0);
    EXPECT_EQ(d.frontmostApplication()->pid, pid);
    // The launched application comes with a window of its own, reachable through its accessibility
    // element.
    auto windows = attributeElements(d, d.applicationElement(pid), ax::windows);
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 1u);
    EXPECT_EQ(attributeString(d, windows->front(), ax::title), "Untitled");
}

TEST_F(SimWorkspace, OpenOutcomesByCase) {
    struct Case {
        const char* name;
        std::string path;
        OpenConfiguration configuration;
        const char* fail;
        bool succeeds;
        bool newInstance;
    };
    const std::string terminalPath = "/System/Applications/Utilities/Terminal.app";
    const Case cases[] = {
        {"running instance is reused", terminalPath, {}, nullptr, true, false},
        {"new instance on request",
         terminalPath,
         {.createsNewApplicationInstance = true},
         nullptr,
         true,
         true},
        {"nothing installed there", "/Applications/Nothing.app", {}, nullptr, false, false},
        {"injected failure", terminalPath, {}, "openApplication", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one desktop and one list, so the previous outcome has to go before the
        // count of one can hold.
        results.clear();
        if (c.fail) d.failNext(c.fail);
        d.openApplication(c.path, c.configuration, record());
        EXPECT_TRUE(results.empty()) << "completed inline";
        // Moves the clock through any launch delay, so the same step serves reused, launched and
        // failed opens.
        f.scheduler.advanceUntilIdle();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(std::holds_alternative<RunningApplication>(results[0]), c.succeeds);
        if (c.succeeds) {
            // A reused instance keeps the terminal's pid, while a new one must get a different
            // pid.
            EXPECT_EQ(openedPid() != f.terminal, c.newInstance);
        }
    }
}

TEST_F(SimWorkspace, DocumentsAndURLsReachTheApplicationThatOpensThem) {
    std::vector<SimOpenRequest> requests;
    SimInstalledApp editor;
    editor.app = {.bundleID = "com.example.editor",
                  .name = "Editor",
                  .bundlePath = "/Applications/Editor.app"};
    editor.launchDelay = Seconds{0.2};
    // Called for each request that reaches the editor, launched or already running. It adds one
    // window a time, so the window count below follows the requests.
    editor.onOpen = [&](SimulatedDesktop& desk, Pid pid, const SimOpenRequest& r) {
        requests.push_back(r);
        desk.addWindow(pid, {.title = "opened", .frame = Rect(0, 0, 400, 300)});
    };
    d.installApplication(editor);
    d.setURLHandler("editor", "com.example.editor");

    // The editor is not running yet, so this request launches it and arrives with launched set.
    d.openDocuments({"/tmp/x.command"}, "/Applications/Editor.app", {.activates = false}, record());
    f.scheduler.advanceUntilIdle();
    Pid pid = openedPid();
    EXPECT_EQ(d.frontmostApplication()->pid, f.terminal); // not activated
    results.clear();
    // Handled by the editor that is already running, hence the same pid and launched false. The
    // next scheme has no handler and ends in an OpenError.
    d.openURLWithConfiguration("editor://launch/x", {}, record());
    d.openURLWithConfiguration("nohandler://x", {}, record());
    f.scheduler.advanceUntilIdle();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(std::get<RunningApplication>(results[0]).pid, pid);
    EXPECT_TRUE(std::holds_alternative<OpenError>(results[1]));

    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].documents, (std::vector<std::string>{"/tmp/x.command"}));
    EXPECT_TRUE(requests[0].launched);
    EXPECT_EQ(requests[1].url, "editor://launch/x");
    EXPECT_FALSE(requests[1].launched);
    EXPECT_EQ(attributeElements(d, d.applicationElement(pid), ax::windows)->size(), 2u);

    // This shorter form answers at once with a bool and takes no completion.
    EXPECT_TRUE(d.openURL("https://example.com"));
    EXPECT_FALSE(d.openURL("x-unknown:thing"));
    EXPECT_EQ(d.eventLog("openURL https").size(), 1u);
}

TEST_F(SimWorkspace, ActivationAndSpaceNotificationsArriveOnTheMainQueue) {
    // The handler may be told of no application, so an empty entry is kept distinct from a pid.
    std::vector<std::optional<Pid>> activated;
    int spaceChanges = 0;
    auto a = d.observeApplicationActivated([&](std::optional<RunningApplication> app) {
        activated.push_back(app ? std::optional(app->pid) : std::nullopt);
    });
    auto s = d.observeActiveSpaceChanged([&] { ++spaceChanges; });

    // Hidden first, so that the activation has something to unhide.
    d.hide(f.finder);
    EXPECT_TRUE(d.activate(f.finder));
    d.setActiveSpace(2);
    // Both calls have taken effect, but the observers hear nothing until the scheduler runs.
    EXPECT_TRUE(activated.empty());
    EXPECT_EQ(spaceChanges, 0);
    f.scheduler.runUntilIdle();
    EXPECT_EQ(activated, (std::vector<std::optional<Pid>>{f.finder}));
    EXPECT_EQ(spaceChanges, 1);
    EXPECT_FALSE(d.application(f.finder)->hidden);
    // Only the Dock, shown on every Space, stays on screen after the switch.
    auto onScreen = d.copyWindowList(WindowListScope::onScreenOnly);
    ASSERT_EQ(onScreen->size(), 1u);
    EXPECT_EQ(onScreen->front().number, f.dockWindow);
    // Finder's accessibility window list must be empty too while Space 2 is active.
    EXPECT_TRUE(attributeElements(d, d.applicationElement(f.finder), ax::windows)->empty());

    // A cancelled subscription hears nothing more, not even what was already queued.
    d.activate(f.browser);
    // The activation is queued before this cancel, while the Space change comes after its
    // subscription is replaced by an empty one. Together they cover a pending delivery and a later
    // event, and both ways of letting go.
    a.cancel();
    s = Subscription();
    d.setActiveSpace(1);
    f.scheduler.runUntilIdle();
    EXPECT_EQ(activated.size(), 1u);
    EXPECT_EQ(spaceChanges, 1);
}

} // namespace
} // namespace vantory
