// The Studio as the program makes it: the root view with the workspace editor on its Workspaces
// tab, on the simulated desktop.

#include "ui/PivoraStudio.h"

#include "port/ManualScheduler.h"
#include "sim/SimulatedBrowserData.h"
#include "sim/SimulatedDesktop.h"
#include "tests/app/SessionTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WorkspaceDetailPane.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace vantory {
namespace {

class NoInstalledApplications final : public InstalledApplications {
public:
    std::vector<InstalledApplication> installedApplications() override { return {}; }
    std::optional<InstalledApplication> application(std::string_view) override {
        return std::nullopt;
    }
};

TEST(PivoraStudio, TheWorkspacesTabEditsTheSelectedWorkspace) {
    testing::ensureApplication();
    ManualScheduler scheduler;
    SimulatedDesktop desktop{scheduler};
    SimulatedBrowserData browserData;
    NoInstalledApplications installed;
    testing::TempFolder temp;
    VantoryStore store{VantoryStoreEnvironment{scheduler, desktop, desktop, temp.path(), {}, {}}};
    BrowserLauncher launcher{
        {desktop, desktop, desktop, desktop, browserData, browserData, browserData}};
    ASSERT_FALSE(store.groups().empty());

    StudioWindow studio(pivoraStudioContent(
        store, {desktop, installed, scheduler, browserData, &launcher, {}, {}, temp.path()}));
    studio.bringForward();
    QApplication::processEvents();

    // The pane has no meta-object of its own, so it is found by its C++ type.
    WorkspaceDetailPane* pane = nullptr;
    for (auto* widget : studio.findChildren<QWidget*>())
        if (auto* found = dynamic_cast<WorkspaceDetailPane*>(widget)) pane = found;
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_FALSE(pane->showsEmptyState());
    const QImage image = studio.grab().toImage();
    testing::saveRender(image, "studio-workspaces-editor");
    EXPECT_EQ(image.size(), QSize(StudioWindow::width, StudioWindow::height));

    // A tab asked for elsewhere (the wheel's menu) switches the open window.
    store.setSelectedEditorTab(EditorTab::settings);
    QApplication::processEvents();
    EXPECT_FALSE(pane->isVisible());
    studio.orderOut();
}

} // namespace
} // namespace vantory
