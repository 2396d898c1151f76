// What a screen reader finds in the views that paint their parts by hand: the Studio's sidebar
// rows, the tray panel's rows and tiles and the application picker's entries, each a child of
// its view with a role, a name, a place and a state, and each doing what a click on it does.

#include "app/MenuBarPanelModel.h"
#include "tests/app/StudioEditorTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/AppIconCache.h"
#include "ui/GroupEditorView.h"
#include "ui/MenuBarPanelView.h"
#include "ui/SidebarList.h"
#include "ui/VisualAppPickerPopover.h"

#include <QAccessible>
#include <QAccessibleActionInterface>

#include <gtest/gtest.h>

namespace vantory {
namespace {

struct Child {
    QAccessible::Role role;
    std::string name;
    std::string description;
    bool selected = false;
    friend bool operator==(const Child&, const Child&) = default;
};

void PrintTo(const Child& c, std::ostream* os) {
    *os << "{role " << int(c.role) << ", " << c.name << ", " << c.description
        << (c.selected ? ", selected" : "") << "}";
}

class PaintedAccessibilityTest : public ::testing::Test, public testing::StudioStoreFixture {
protected:
    void SetUp() override { testing::ensureApplication(); }

    static QImage icon(const std::string&) { return AppIconCache::genericApplicationIcon(); }

    // The view's children as a screen reader walks them, checked for a consistent tree on the
    // way: each child knows its parent and its index, lies inside the view and is found at its
    // own centre.
    static std::vector<Child> walk(QWidget& view, QAccessible::Role viewRole) {
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&view);
        EXPECT_TRUE(root);
        if (!root) return {};
        EXPECT_EQ(root->role(), viewRole);
        const QRect area(view.mapToGlobal(QPoint(0, 0)), view.size());
        std::vector<Child> found;
        for (int i = 0; i < root->childCount(); ++i) {
            SCOPED_TRACE(i);
            QAccessibleInterface* child = root->child(i);
            EXPECT_TRUE(child && child->isValid());
            if (!child) continue;
            EXPECT_EQ(child->parent(), root);
            EXPECT_EQ(root->indexOfChild(child), i);
            // Asked again, the same child.
            EXPECT_EQ(root->child(i), child);
            const QRect r = child->rect();
            EXPECT_FALSE(r.isEmpty());
            if (!child->state().offscreen) {
                EXPECT_TRUE(area.contains(r)) << r.x() << "," << r.y();
                EXPECT_EQ(root->childAt(r.center().x(), r.center().y()), child);
            }
            EXPECT_TRUE(child->actionInterface());
            found.push_back({child->role(), child->text(QAccessible::Name).toStdString(),
                             child->text(QAccessible::Description).toStdString(),
                             bool(child->state().selected)});
        }
        return found;
    }
    static void press(QWidget& view, int index,
                      const QString& action = QAccessibleActionInterface::pressAction()) {
        QAccessibleInterface* child = QAccessible::queryAccessibleInterface(&view)->child(index);
        ASSERT_TRUE(child);
        ASSERT_TRUE(child->actionInterface()->actionNames().contains(action));
        child->actionInterface()->doAction(action);
    }
};

TEST_F(PaintedAccessibilityTest, TheSidebarsRowsAreTheItemsOfAList) {
    auto groups = setGroups({"Deep Work", "Review", "Meeting"});
    GroupEditorViewOptions options;
    options.icons = icon;
    GroupEditorServices services;
    services.homeDirectory = root;
    GroupEditorView view(*store, EditorTab::workspaces, groups[1].id, services, options);
    view.resize(932, 660);
    view.show();
    QCoreApplication::processEvents();
    SidebarList& list = *view.sidebarList();

    const std::string summary = "Code · Mail";
    using R = QAccessible::Role;
    EXPECT_EQ(walk(list, R::List), (std::vector<Child>{{R::ListItem, "Deep Work", summary, false},
                                                       {R::ListItem, "Review", summary, true},
                                                       {R::ListItem, "Meeting", summary, false}}));
    auto* sidebar = QAccessible::queryAccessibleInterface(&list);
    EXPECT_TRUE(sidebar->child(0)->state().selectable);
    // The apply button is offered only where it shows: on the selected row and the hovered one.
    const auto actions = [&](int i) { return sidebar->child(i)->actionInterface()->actionNames(); };
    EXPECT_TRUE(actions(1).contains("Apply"));
    EXPECT_FALSE(actions(0).contains("Apply"));
    view.state().setHoveredSidebarGroupID(groups[2].id);
    EXPECT_TRUE(actions(2).contains("Apply"));

    // Pressing a row selects it; its apply action applies it.
    press(list, 0);
    EXPECT_EQ(view.state().selectedGroupID(), groups[0].id);
    EXPECT_TRUE(sidebar->child(0)->state().selected);
    EXPECT_FALSE(sidebar->child(1)->state().selected);
    std::vector<std::string> applied;
    store->onExecuteSlice = [&](const WheelSlicePayload& p) { applied.push_back(p.group()->name); };
    press(list, 0, "Apply");
    EXPECT_EQ(applied, std::vector<std::string>{"Deep Work"});

    // The children follow the store.
    store->deleteGroup(groups[1].id);
    QCoreApplication::processEvents();
    EXPECT_EQ(walk(list, R::List), (std::vector<Child>{{R::ListItem, "Deep Work", summary, true},
                                                       {R::ListItem, "Meeting", summary, false}}));
    // On the Trigger tab no row is selected.
    view.state().setActiveTab(EditorTab::settings);
    for (const auto& c : walk(list, R::List))
        EXPECT_FALSE(c.selected) << c.name;
}

TEST_F(PaintedAccessibilityTest, TheTrayPanelsRowsAndTilesAreButtonsThatTakeNoFocus) {
    setGroups({"Deep Work", "Review"});
    store->setMeetingShieldEnabled(true);
    std::vector<std::string> requested;
    MenuBarPanelActions actions;
    actions.applyGroup = [&](const WorkspaceGroup& g) { requested.push_back(g.name); };
    actions.toggleFocusDim = [&] { requested.push_back("Focus Dim"); };
    MenuBarPanelView view(*store, actions, MenuBarPanelPlatform::forLinux(), icon);
    view.resize(view.sizeHint());
    view.show();
    QCoreApplication::processEvents();

    const std::string summary = "Code · Mail";
    using R = QAccessible::Role;
    EXPECT_EQ(walk(view, R::Pane), (std::vector<Child>{{R::Button, "Deep Work", summary},
                                                       {R::Button, "Review", summary},
                                                       {R::Button, "Meeting Shield", "Active"},
                                                       {R::Button, "Focus Dim", "Dim screen"},
                                                       {R::Button, "Glass Pin", "Capture card"},
                                                       {R::Button, "Save Group", "Capture open"}}));
    // The panel takes the keyboard only for Escape: nothing in it is focusable.
    EXPECT_EQ(view.focusPolicy(), Qt::NoFocus);
    auto* panel = QAccessible::queryAccessibleInterface(&view);
    for (int i = 0; i < panel->childCount(); ++i)
        EXPECT_FALSE(panel->child(i)->state().focusable) << i;

    // Pressed, each does what its click does.
    press(view, 1);
    press(view, 3);
    EXPECT_EQ(requested, (std::vector<std::string>{"Review", "Focus Dim"}));
}

TEST_F(PaintedAccessibilityTest, ThePickersEntriesAreTheItemsOfAListTheCurrentOneSelected) {
    VisualAppPickerPopover picker(icon);
    picker.setApps({{"org.example.Code", "Code"}, {"org.example.Terminal", "Terminal"}},
                   {{"org.example.Code", "Code"},
                    {"org.example.Mail", "Mail"},
                    {"org.example.Notes", "Notes"}},
                   "org.example.Code");
    std::vector<std::string> picked;
    picker.onPick = [&](const std::string& id, const std::string&) { picked.push_back(id); };
    picker.show();
    QCoreApplication::processEvents();
    QWidget& entries = *picker.sections();

    using R = QAccessible::Role;
    EXPECT_EQ(walk(entries, R::List),
              (std::vector<Child>{{R::ListItem, "Code", "Open now", true},
                                  {R::ListItem, "Terminal", "Open now", false},
                                  {R::ListItem, "Mail", "All apps", false},
                                  {R::ListItem, "Notes", "All apps", false}}));
    // Reached from the popover down through its scroll area.
    std::function<bool(QAccessibleInterface*)> reaches = [&](QAccessibleInterface* node) {
        if (node->object() == &entries) return true;
        for (int i = 0; i < node->childCount(); ++i)
            if (auto* c = node->child(i); c && reaches(c)) return true;
        return false;
    };
    EXPECT_TRUE(reaches(QAccessible::queryAccessibleInterface(&picker)));

    press(entries, 3);
    EXPECT_EQ(picked, std::vector<std::string>{"org.example.Notes"});
    // A search leaves only what matches.
    picker.setSearchText("  NOT ");
    EXPECT_EQ(walk(entries, R::List),
              (std::vector<Child>{{R::ListItem, "Notes", "All apps", false}}));
}

} // namespace
} // namespace vantory
