#pragma once

// The Studio's root view: the sidebar (product mark, tab switch, the list of workspaces, the
// creation bar) beside the tab content (the Workspaces tab's content from a factory hook, or the
// Trigger tab). It owns the Studio's kept state, so it is made once with the window and keeps
// that state while the window is closed and opened again.

#include "app/GroupEditorActions.h"
#include "app/GroupEditorState.h"
#include "app/TriggerSettingsModel.h"
#include "ui/KitViews.h"
#include "ui/StudioWindow.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

namespace vantory {

class SaveNoticeBanner;
class SidebarList;
class StudioButton;
class StudioSegmentedControl;
class TriggerSettingsPane;

// Makes the Workspaces tab's content once; it follows the state and the store by itself.
using WorkspacesContentFactory = std::function<QWidget*(GroupEditorState&, QWidget* parent)>;

struct GroupEditorViewOptions {
    // None: a plain placeholder.
    WorkspacesContentFactory workspacesContent;
    // The icons of the rows' miniatures (none: tiles only).
    AppIconSource icons;
    PermissionCardPlatform platform = PermissionCardPlatform::linuxX11;
    // Given, the view is built in parts, each on its own turn of this scheduler's queue (the
    // sidebar, then the open tab's page, then the other); without, all at once.
    Scheduler* stagedBuild = nullptr;
};

class GroupEditorView final : public QWidget {
public:
    static constexpr int sidebarWidth = 244;

    // The Studio opens on `activeTab`; with no id the first group is selected.
    GroupEditorView(VantoryStore& store, EditorTab activeTab, std::optional<Uuid> selectedGroupID,
                    GroupEditorServices& services, GroupEditorViewOptions options,
                    QWidget* parent = nullptr);
    ~GroupEditorView() override;

    GroupEditorState& state() { return *state_; }
    GroupEditorAppearance& appearance() { return *appearance_; }

    StudioSegmentedControl* tabSwitch() const { return tabSwitch_; }
    SidebarList* sidebarList() const { return list_; }
    StudioButton* captureButton() const { return capture_; }
    StudioButton* newGroupButton() const { return newGroup_; }
    StudioButton* aiQuadButton() const { return aiQuad_; }
    QWidget* workspacesContent() const { return workspacesContent_; }
    TriggerSettingsPane* triggerPane() const { return triggerPane_; }
    SaveNoticeBanner* saveNotice() const { return saveNotice_; }
    // The page the tab content shows now.
    QWidget* currentPage() const;
    // Every part is made (at once when built without steps).
    bool isBuilt() const;

    QSize sizeHint() const override { return {932, 660}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    static void runSteps(Scheduler& scheduler, QPointer<GroupEditorView> view,
                         std::vector<std::function<void()>> steps, std::size_t next);
    void fillSidebar();
    void makeWorkspacesPage();
    void makeTriggerPage();
    void makeSidebar(QWidget* sidebar);
    QWidget* makeCreationBar(QWidget* parent);
    void syncRows();
    void syncTab();

    std::unique_ptr<GroupEditorState> state_;
    std::unique_ptr<EditorTabMirror> mirror_;
    GroupEditorServices& services_;
    std::unique_ptr<GroupEditorAppearance> appearance_;
    GroupEditorViewOptions options_;
    // The parts still to make once the window has painted its first frame.
    std::vector<std::function<void()>> stagedSteps_;

    QWidget* sidebar_ = nullptr;
    QVBoxLayout* content_ = nullptr;
    StudioSegmentedControl* tabSwitch_ = nullptr;
    SidebarList* list_ = nullptr;
    StudioButton* capture_ = nullptr;
    StudioButton* newGroup_ = nullptr;
    StudioButton* aiQuad_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* workspacesContent_ = nullptr;
    QWidget* triggerPage_ = nullptr;
    TriggerSettingsPane* triggerPane_ = nullptr;
    SaveNoticeBanner* saveNotice_ = nullptr;
};

// The Studio window's content hook: the root view on the store, opened on the tab the store
// holds when the window is made, with no group id.
StudioWindow::ContentFactory studioContent(VantoryStore& store, GroupEditorServices& services,
                                           GroupEditorViewOptions options);

} // namespace vantory
