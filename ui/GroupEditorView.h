#pragma once

// The Studio's root view: the sidebar (product mark, tab switch, one row per workspace, the
// creation bar) beside the tab content (the Workspaces tab's content from a factory hook, or the
// Trigger tab). It owns the Studio's kept state, so it is made once with the window and keeps
// that state while the window is closed and opened again.

#include "app/GroupEditorActions.h"
#include "app/GroupEditorState.h"
#include "app/TriggerSettingsModel.h"
#include "ui/KitViews.h"
#include "ui/StudioWindow.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vantory {

class SaveNoticeBanner;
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
};

// One row of the sidebar, keyed by its group's id and updated in place.
class SidebarRowView final : public QWidget {
public:
    SidebarRowView(GroupEditorState& state, const AppIconSource& icons, QWidget* parent);

    void setRow(const SidebarRowState& row, const WorkspaceGroup& group);
    const SidebarRowState& row() const { return row_; }

    // In widget coordinates.
    QRectF miniatureRect() const;
    QRectF badgeRect() const;
    QRectF applyRect() const;
    std::optional<QRectF> liveDotRect() const;
    // The help text shown at a point; empty where none.
    QString toolTipAt(QPointF point) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    bool event(QEvent*) override;

private:
    struct Geometry;
    Geometry geometryFor(double width) const;
    std::optional<WorkspaceGroup> currentGroup() const;

    GroupEditorState& state_;
    const AppIconSource& icons_;
    SidebarRowState row_;
    WorkspaceGroup group_;
    enum class Press { none, main, apply } press_ = Press::none;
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
    SidebarRowView* row(const Uuid& id) const;
    std::vector<SidebarRowView*> rowsInOrder() const;
    StudioButton* captureButton() const { return capture_; }
    StudioButton* newGroupButton() const { return newGroup_; }
    StudioButton* aiQuadButton() const { return aiQuad_; }
    QWidget* workspacesContent() const { return workspacesContent_; }
    TriggerSettingsPane* triggerPane() const { return triggerPane_; }
    SaveNoticeBanner* saveNotice() const { return saveNotice_; }
    // The page the tab content shows now.
    QWidget* currentPage() const;

    QSize sizeHint() const override { return {932, 660}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    QWidget* makeSidebar();
    QWidget* makeCreationBar(QWidget* parent);
    void syncRows();
    void syncTab();

    std::unique_ptr<GroupEditorState> state_;
    std::unique_ptr<EditorTabMirror> mirror_;
    GroupEditorServices& services_;
    std::unique_ptr<GroupEditorAppearance> appearance_;
    GroupEditorViewOptions options_;

    StudioSegmentedControl* tabSwitch_ = nullptr;
    QWidget* rowsHost_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::map<Uuid, SidebarRowView*> rows_;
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
