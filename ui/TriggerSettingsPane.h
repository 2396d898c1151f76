#pragma once

// The Studio's Trigger tab: the permission card, the two ring cards, the trigger and wheel-style
// pickers and the three behaviour switches. It keeps nothing of its own: every control shows a
// store property and writes through the store's setter, and the tab follows the store.

#include "app/TriggerSettingsModel.h"
#include "app/VantoryStore.h"

#include <QWidget>

#include <array>

class QLabel;

namespace vantory {

class PermissionStatusCard;
class PaintedBox;
class StudioSegmentedControl;
class StudioToggle;
class TriggerPickerBlock;

class TriggerSettingsPane final : public QWidget {
public:
    TriggerSettingsPane(VantoryStore& store, PermissionCardPlatform platform,
                        QWidget* parent = nullptr);

    PermissionStatusCard* permissionCard() const { return card_; }
    StudioSegmentedControl* triggerPicker() const { return triggerPicker_; }
    StudioSegmentedControl* wheelStylePicker() const { return stylePicker_; }
    StudioToggle* toggle(triggersettings::StoreFlag flag) const;
    QString workspacesKeys() const;
    QString helpText() const;
    // The trigger picker is marked for the user (the card's settings button here).
    bool triggerPickerHighlighted() const;

private:
    void refresh(int property);
    // Calls the store's request closure when it is set.
    void callStoreAction(std::function<void()> VantoryStore::*action);
    void revealTriggerPicker();

    VantoryStore& store_;
    PermissionCardPlatform platform_;
    PermissionStatusCard* card_ = nullptr;
    PaintedBox* workspacesKeys_ = nullptr;
    QString workspacesGlyph_;
    StudioSegmentedControl* triggerPicker_ = nullptr;
    TriggerPickerBlock* triggerBlock_ = nullptr;
    QLabel* help_ = nullptr;
    StudioSegmentedControl* stylePicker_ = nullptr;
    std::array<StudioToggle*, 3> toggles_{};
};

} // namespace vantory
