// The real Studio window on a real X server with a window manager: XTEST clicks (through
// xdotool) on "New group" and on a sidebar row add and select a workspace, and the new group is
// in workspaces.json. A screenshot is saved beside the test program
// (renders/studio-x11-live.png).

#include "app/GroupEditorActions.h"
#include "linux/LinuxInstalledApplications.h"
#include "tests/app/StudioEditorTestSupport.h"
#include "tests/support/X11UiSupport.h"
#include "ui/GroupEditorView.h"
#include "ui/QtScheduler.h"
#include "ui/SidebarList.h"
#include "ui/StudioControls.h"
#include "ui/StudioEditorWidgets.h"
#include "ui/StudioWindow.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace vantory {
namespace {

using namespace std::chrono_literals;

using testing::run;
using testing::waitFor;

class StudioX11 : public ::testing::Test, public testing::StudioStoreFixture {
protected:
    static void SetUpTestSuite() { qt_ = testing::QtOnPrivateDisplay::start("studio_x11_tests"); }
    static void TearDownTestSuite() { qt_.reset(); }
    void SetUp() override {
        if (!qt_) GTEST_SKIP() << "no test display (VANTORY_TEST_DISPLAY)";
        CurveAnimation::setEnabled(false);
    }

    // An XTEST click at the centre of a widget, in screen coordinates.
    static void clickAt(QWidget& w, QPointF local) {
        const QPoint p = w.mapToGlobal(local.toPoint());
        run("xdotool mousemove --sync " + std::to_string(p.x()) + " " + std::to_string(p.y()) +
            " click 1 2>&1");
    }

    static inline std::unique_ptr<testing::QtOnPrivateDisplay> qt_;
};

TEST_F(StudioX11, NewGroupAndARowClickedWithXtestReachTheWorkspacesFile) {
    const auto groups = setGroups({"Deep Work", "Review"});
    store->setSelectedEditorTab(EditorTab::settings);
    // The real catalog scan on the Qt event loop's background queue.
    std::filesystem::create_directories(root / "applications");
    std::ofstream(root / "applications" / "org.example.Editor.desktop")
        << "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n";
    LinuxInstalledApplications installed({root / "applications"});
    QtScheduler qtScheduler;
    auto services = groupEditorServices(desktop, installed, qtScheduler, {}, root);
    StudioWindow window(studioContent(*store, services, {}));
    auto* view = dynamic_cast<GroupEditorView*>(window.content());
    ASSERT_TRUE(view);
    window.center();
    window.bringForward();
    ASSERT_TRUE(waitFor([&] { return window.isVisible() && view->isVisible(); }));
    // The window manager has mapped it and put it where it stays before the pointer goes there.
    auto placed = testing::unchangedFor([&] { return window.geometry(); });
    ASSERT_TRUE(waitFor(
        [&] { return window.windowHandle() && window.windowHandle()->isExposed() && placed(); }));
    EXPECT_EQ(view->state().activeTab(), EditorTab::settings);
    // The installed applications fill in once the scan is done.
    EXPECT_TRUE(waitFor([&] { return !view->state().installedApps().empty(); }));
    EXPECT_EQ(view->state().installedApps().front().name, "Editor");

    clickAt(*view->newGroupButton(), QRectF(view->newGroupButton()->rect()).center());
    ASSERT_TRUE(waitFor([&] { return store->groups().size() == 3; }));
    const auto added = store->groups().back();
    EXPECT_EQ(added.name, "Workspace 3");
    EXPECT_EQ(view->state().selectedGroupID(), added.id);
    EXPECT_EQ(view->state().activeTab(), EditorTab::workspaces);
    EXPECT_EQ(store->selectedEditorTab(), EditorTab::workspaces);
    std::ifstream in(root / "Vantory" / "workspaces.json");
    const std::string file{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(file.find(added.id.toString()), std::string::npos);
    EXPECT_NE(file.find("\"Workspace 3\""), std::string::npos);

    // The first row, clicked on its name: selected again.
    SidebarList& list = *view->sidebarList();
    ASSERT_EQ(list.indexOf(groups[0].id), 0);
    ASSERT_TRUE(waitFor([&] { return list.isVisible(); }));
    const QRectF row = list.rowRect(0);
    clickAt(*list.viewport(), row.topLeft() + QPointF(90, row.height() / 2.0));
    ASSERT_TRUE(waitFor([&] { return view->state().selectedGroupID() == groups[0].id; }));
    // The pointer rests on the row: it is hovered and offers its apply button.
    EXPECT_TRUE(waitFor([&] { return view->state().hoveredSidebarGroupID() == groups[0].id; }));
    EXPECT_TRUE(list.rowAt(0).selected);
    EXPECT_TRUE(list.rowAt(0).applyShown());

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QDir dir(QCoreApplication::applicationDirPath());
        dir.mkpath(QStringLiteral("renders"));
        screen->grabWindow(0).save(dir.filePath(QStringLiteral("renders/studio-x11-live.png")));
    }
    window.hide();
}

// The first text field to take the keyboard gets the keys the user types and nothing else:
// taking the focus sends no key of its own to the window, which an input method or a screen
// reader would see too.
TEST_F(StudioX11, TheFirstFocusedFieldGetsOnlyTheKeysTyped) {
    QWidget window;
    auto* field = new StudioTextField(QStringLiteral("Name"), 13, QFont::Normal, white(1), false);
    (new QVBoxLayout(&window))->addWidget(field);
    window.resize(300, 80);
    std::vector<int> pressed;
    int edits = 0;
    QObject::connect(field, &QLineEdit::textEdited, [&] { ++edits; });
    struct Keys : QObject {
        std::vector<int>& pressed;
        explicit Keys(std::vector<int>& p) : pressed(p) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) pressed.push_back(static_cast<QKeyEvent*>(e)->key());
            return false;
        }
    } keys(pressed);
    field->installEventFilter(&keys);
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.isVisible(); }));
    window.activateWindow();
    ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }));
    field->setFocus();
    ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));

    run("xdotool type --delay 20 ab 2>&1");
    EXPECT_TRUE(waitFor([&] { return field->text() == QStringLiteral("ab"); }));
    EXPECT_EQ(edits, 2);
    EXPECT_EQ(pressed, (std::vector<int>{Qt::Key_A, Qt::Key_B}));
}

} // namespace
} // namespace vantory
