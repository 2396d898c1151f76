// A terminal put into a new workspace in the Studio: an installed terminal emulator is picked,
// its folder and command set there, and the apply opens that terminal in that folder running
// the command.

#include "app/GroupEditorActions.h"
#include "app/WorkspaceEditor.h"
#include "core/TerminalEmulators.h"
#include "core/TerminalLaunchPlanner.h"
#include "core/WorkspaceEditRules.h"
#include "tests/app/ApplyTestSupport.h"

#include <algorithm>

using namespace vantory;
using namespace vantory::testing;

namespace {

// What the desktop lists as installed: the applications of the simulated desktop's fixture and
// the emulator.
class Installed final : public InstalledApplications {
public:
    std::vector<InstalledApplication> apps{{"com.apple.Safari", "Safari", ""},
                                           {"com.apple.finder", "Finder", ""}};
    std::vector<InstalledApplication> installedApplications() override { return apps; }
    std::optional<InstalledApplication> application(std::string_view bundleID) override {
        for (const auto& a : apps)
            if (a.bundleID == bundleID) return a;
        return std::nullopt;
    }
};

struct Emulator {
    const char* bundleID;
    const char* name;
    // Known to the desktop only by its entry's category: published as the application index
    // publishes it, with the options of its program (none: they are unknown).
    bool categoryOnly = false;
    const char* programOptionsOf = nullptr;
};

// Each open shows a window titled as the session script it was handed sets its title, as a
// terminal running the script does; the scripts it ran are kept.
SimOpenHandler runsTheScript(ApplyWorld& w, std::vector<std::string>& scripts) {
    return [&w, &scripts](SimulatedDesktop&, Pid pid, const SimOpenRequest& request) {
        if (request.documents.size() != 1) return;
        const std::string script = readFile(request.documents.front());
        scripts.push_back(script);
        // The title line: printf with the shell-quoted title as its last word.
        const auto printf = script.find("\nprintf ");
        const auto end = script.find('\n', printf + 1);
        const auto quote = script.rfind(" '", end);
        SimWindowSpec window;
        window.title = script.substr(quote + 2, end - quote - 3);
        window.frame = Rect(200, 200, 640, 400);
        w.addWindowLater(0.3, pid, window);
    };
}

// An installed terminal emulator of the simulated desktop.
Pid installEmulator(ApplyWorld& w, const Emulator& e, bool running,
                    std::vector<std::string>& scripts) {
    SimAppSpec spec;
    spec.bundleID = e.bundleID;
    spec.name = e.name;
    spec.bundlePath = std::string("/usr/share/applications/") + e.bundleID + ".desktop";
    SimInstalledApp app;
    app.app = spec;
    app.onOpen = runsTheScript(w, scripts);
    w.desktop().installApplication(app);
    if (!running) return 0;
    const Pid pid = w.desktop().addApplication(spec);
    w.addWindow(pid, Rect(50, 50, 500, 300), "ann@box: ~");
    return pid;
}

} // namespace

// A terminal that cannot be given a folder and a command opens the session in the system
// terminal instead, and the report says so.
TEST(StudioTerminalSlot, AnInstalledTerminalFromThePickerOpensInTheFolderRunningTheCommand) {
    const Emulator emulators[] = {
        {"debian-xterm", "XTerm"},
        {"org.gnome.Terminal", "Terminal"},
        {"org.kde.konsole", "Konsole"},
        {"kitty", "kitty"},
        {"my-alacritty", "My Alacritty", true, "alacritty"},
        {"foo-term", "Foo Term", true},
    };
    for (const bool running : {false, true})
        for (const auto& e : emulators) {
            SCOPED_TRACE(std::string(e.bundleID) + (running ? ", running" : ""));
            ApplyWorld w;
            std::vector<std::string> scripts;
            installEmulator(w, e, running, scripts);
            TerminalEmulatorPublication desktopIndex;
            if (e.categoryOnly)
                desktopIndex.publish({{e.bundleID, e.programOptionsOf ? terminalEmulatorForProgram(
                                                                            e.programOptionsOf)
                                                                      : nullptr}});
            const bool driven = !e.categoryOnly || e.programOptionsOf;
            const std::string opener = driven ? e.bundleID : DesktopFixture::terminalBundleID;
            const std::vector<std::string> notes =
                driven ? std::vector<std::string>{}
                       : std::vector<std::string>{std::string(e.name) +
                                                  " could not be driven: the system terminal "
                                                  "was used"};
            w.desktop().installedApplication(DesktopFixture::terminalBundleID)->onOpen =
                runsTheScript(w, scripts);
            Installed installed;
            installed.apps.push_back({e.bundleID, e.name, ""});
            std::filesystem::create_directories(w.home() / "proj");

            // The Studio, as the settings window drives it, on a store without workspaces.
            w.store->setGroups({});
            GroupEditorState state(*w.store, EditorTab::workspaces);
            auto services = groupEditorServices(
                w.desktop(), installed, w.scheduler(),
                [] { return std::pair<std::string, std::string>{}; }, w.home());
            GroupEditorAppearance appearance(state, services);
            appearance.prepareOnAppear();
            w.scheduler().advanceUntilIdle(Seconds{1});
            WorkspaceEditor editor(state,
                                   {w.desktop(), w.browserData, w.scheduler(), w.home().string()});
            w.store->onExecuteSlice = [&](const WheelSlicePayload& payload) {
                w.apply(std::get<WheelSlicePayload::Workspace>(payload.value).group);
            };

            createGroup(state);
            ASSERT_EQ(w.store->groups().size(), 1u);
            const Uuid id = w.store->groups().front().id;
            editor.selectSlot(0, 0);
            editor.openAppPicker();
            ASSERT_TRUE(state.showAppPicker());

            // The terminal is listed under its own name: among the open ones when it runs.
            const auto shown =
                running ? AppPickerFilter::filteredRunning(state.runningApps(), e.name)
                        : AppPickerFilter::filteredInstalled(state.installedApps(),
                                                             state.runningApps(), e.name);
            const auto picked = std::find_if(shown.begin(), shown.end(), [&](const auto& a) {
                return a.bundleID == e.bundleID;
            });
            ASSERT_NE(picked, shown.end());
            EXPECT_EQ(picked->name, e.name);
            editor.assignApp(id, picked->bundleID, picked->name);

            // The inspector shows Folder and Command for it; both are set there.
            ASSERT_EQ(WorkspaceEditRules::slotKind(w.store->groups().front().slots[0]),
                      WorkspaceEditRules::SlotKind::terminal);
            editor.setSlotText(id, 0, WorkspaceEditor::SlotText::workingDirectory, "~/proj");
            editor.setSlotText(id, 0, WorkspaceEditor::SlotText::startupCommand, "npm run dev");
            const LayoutSlot slot = w.store->groups().front().slots[0];

            w.desktop().clearEventLog();
            editor.applyGroup(id);
            w.scheduler().advanceUntilIdle(Seconds{60});
            ASSERT_TRUE(w.report);
            EXPECT_EQ(w.report->launchedTerminalCount, 1);
            EXPECT_EQ(w.report->reusedTerminalCount, 0);
            EXPECT_EQ(w.report->notes, notes);

            // That terminal was handed the session script and the folder.
            const std::string folder = (w.home() / "proj").string();
            const auto opens = w.desktop().eventLog("openDocuments ");
            ASSERT_EQ(opens.size(), 1u);
            const auto open = opens.begin();
            EXPECT_TRUE(open->starts_with("openDocuments " + opener + " [")) << *open;
            EXPECT_TRUE(open->ends_with(" folder=" + folder)) << *open;
            ASSERT_EQ(scripts.size(), 1u);
            EXPECT_NE(scripts[0].find("cd " + TerminalLaunchPlanner::shellQuoted(folder)),
                      std::string::npos);
            EXPECT_NE(scripts[0].find("npm run dev"), std::string::npos);

            // The window it opened went into the slot, and a second apply reuses it.
            EXPECT_EQ(TerminalLaunchPlanner::windowTitle(slot), "proj \u00B7 npm run dev");
            EXPECT_EQ(std::count(w.report->missingApps.begin(), w.report->missingApps.end(),
                                 std::string(e.name)),
                      0);
            w.report.reset();
            editor.applyGroup(id);
            w.scheduler().advanceUntilIdle(Seconds{60});
            ASSERT_TRUE(w.report);
            EXPECT_EQ(w.report->reusedTerminalCount, 1);
            EXPECT_TRUE(w.report->notes.empty());
            EXPECT_EQ(scripts.size(), 1u);
        }
}
