#pragma once

// The Workspaces tab's detail pane: the selected workspace's header (name, summary, Options,
// Delete), its miniature desktop, the template chooser, the slot inspector and the footer with
// "Relaunch sessions" and "Open workspace"; or the empty state when there is no workspace. It is
// made once and follows the editor state and the store by itself, updating its controls in place.

#include "app/BrowserLauncher.h"
#include "app/GroupEditorState.h"
#include "app/WorkspaceEditor.h"
#include "ui/KitViews.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QStackedLayout;

namespace vantory {

class DesktopStagePreview;
class StudioButton;
class StudioPopover;
class StudioSegmentedControl;
class StudioTextField;
class PaintedWidget;

struct WorkspaceDetailPaneServices {
    WorkspaceEditorServices editor;
    AppIconSource icons;
    // Lists a browser's profiles and asks for folder access; none offers no profiles.
    BrowserLauncher* browserLauncher = nullptr;
    // The name of the installed application with a bundle identifier; none when nothing
    // installed has it. Not given: every application counts as installed.
    std::function<std::optional<std::string>(const std::string&)> installedName;
};

class WorkspaceDetailPane final : public QWidget {
public:
    WorkspaceDetailPane(GroupEditorState& state, WorkspaceDetailPaneServices services,
                        QWidget* parent = nullptr);
    ~WorkspaceDetailPane() override;

    WorkspaceEditor& editor() { return editor_; }
    bool showsEmptyState() const;

    // The parts, for tests.
    StudioTextField* nameField() const { return name_; }
    QLabel* summary() const { return summary_; }
    StudioButton* optionsButton() const { return options_; }
    StudioButton* deleteButton() const { return delete_; }
    DesktopStagePreview* stage() const { return stage_; }
    StudioSegmentedControl* templates() const { return templates_; }
    QWidget* inspector() const { return inspector_; }
    QLabel* appName() const { return appName_; }
    StudioButton* changeAppButton() const { return changeApp_; }
    StudioButton* profileButton() const { return profileButton_; }
    StudioTextField* folderField() const { return folder_; }
    StudioTextField* commandField() const { return command_; }
    StudioTextField* websiteField() const { return website_; }
    StudioButton* browseButton() const { return browse_; }
    QWidget* terminalRows() const { return terminalRows_; }
    QWidget* browserRows() const { return browserRows_; }
    QLabel* footerHint() const { return footerHint_; }
    StudioButton* relaunchButton() const { return relaunch_; }
    StudioButton* openButton() const { return open_; }
    StudioPopover* optionsPopover() const { return optionsPopup_; }
    StudioPopover* appPickerPopover() const { return appPopup_; }
    StudioPopover* profilePopover() const { return profilePopup_; }

    // Reads the state and the store again (it does so by itself on every change).
    void refresh();

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QWidget* buildDetail();
    QWidget* buildInspector();
    QWidget* fieldRow(const QString& label, QWidget* content);
    QWidget* fieldBox(QWidget* field, bool withChevron);
    void refreshInspector(const WorkspaceGroup& group);
    void syncPopovers(const std::optional<WorkspaceGroup>& group);
    void closePopover(StudioPopover*& popover);
    StudioPopover* makeAppPopover();
    // The app picker is built and painted once offscreen while the Studio is idle, so opening
    // it finds its fonts, text shaping, icons and background ready.
    void prepareAppPickerLater();
    void prepareAppPicker(int step);

    GroupEditorState& state_;
    WorkspaceDetailPaneServices services_;
    WorkspaceEditor editor_;
    // The group and slot the controls show; edits address them by id and index.
    Uuid shownID_;
    int shownSlot_ = 0;
    bool slotShown_ = false;

    QStackedLayout* pages_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* detail_ = nullptr;
    StudioTextField* name_ = nullptr;
    QLabel* summary_ = nullptr;
    StudioButton* options_ = nullptr;
    StudioButton* delete_ = nullptr;
    DesktopStagePreview* stage_ = nullptr;
    StudioSegmentedControl* templates_ = nullptr;
    QWidget* inspector_ = nullptr;
    PaintedWidget* badge_ = nullptr;
    PaintedWidget* appIcon_ = nullptr;
    QLabel* appName_ = nullptr;
    QWidget* profileBox_ = nullptr;
    StudioButton* profileButton_ = nullptr;
    StudioButton* changeApp_ = nullptr;
    QWidget* terminalRows_ = nullptr;
    QWidget* browserRows_ = nullptr;
    StudioTextField* folder_ = nullptr;
    StudioTextField* command_ = nullptr;
    StudioTextField* website_ = nullptr;
    StudioButton* browse_ = nullptr;
    PaintedWidget* footerIcon_ = nullptr;
    QLabel* footerHint_ = nullptr;
    StudioButton* relaunch_ = nullptr;
    StudioButton* open_ = nullptr;
    StudioPopover* optionsPopup_ = nullptr;
    StudioPopover* appPopup_ = nullptr;
    // Built ahead, hidden, taken by the next open.
    StudioPopover* preparedAppPopup_ = nullptr;
    bool appPickerPreparing_ = false;
    StudioPopover* profilePopup_ = nullptr;
    std::string footerSymbol_;
    int badgeIndex_ = 0;
    std::string iconBundleID_;
};

} // namespace vantory
