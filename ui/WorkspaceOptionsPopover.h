#pragma once

// The "Workspace options" popover: keep apps together, Meeting Shield, the space between
// windows, the accent colour and the window title one slot should match. It keeps no copy of the
// workspace: it reads the stored group whenever the store changes and writes every change at once.

#include "app/WorkspaceEditor.h"

#include <QAbstractButton>
#include <QWidget>

#include <vector>

class QLabel;

namespace vantory {

class StudioToggle;
class StudioStepSlider;
class StudioTextField;
class StudioRowDividerWidget;

class WorkspaceOptionsPopover final : public QWidget {
public:
    WorkspaceOptionsPopover(WorkspaceEditor& editor, Uuid groupID, int slotIndex,
                            QWidget* parent = nullptr);
    void setTarget(const Uuid& groupID, int slotIndex);
    void refresh();

    StudioToggle* stickySwitch() const { return sticky_; }
    StudioToggle* meetingSwitch() const { return meeting_; }
    StudioStepSlider* spacingSlider() const { return slider_; }
    QLabel* spacingValue() const { return spacingValue_; }
    StudioTextField* windowTitleField() const { return titleField_; }
    const std::vector<QAbstractButton*>& swatches() const { return swatches_; }
    QSize sizeHint() const override;

private:
    WorkspaceEditor& editor_;
    Uuid groupID_;
    int slotIndex_;
    QWidget* body_ = nullptr;
    StudioToggle* sticky_ = nullptr;
    StudioToggle* meeting_ = nullptr;
    StudioStepSlider* slider_ = nullptr;
    QLabel* spacingValue_ = nullptr;
    std::vector<QAbstractButton*> swatches_;
    QWidget* titleSection_ = nullptr;
    StudioRowDividerWidget* titleDivider_ = nullptr;
    QLabel* titleCaption_ = nullptr;
    StudioTextField* titleField_ = nullptr;
    QWidget* noteSection_ = nullptr;
    StudioRowDividerWidget* noteDivider_ = nullptr;
    QLabel* note_ = nullptr;
};

} // namespace vantory
