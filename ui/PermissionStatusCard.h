#pragma once

// The card at the top of the Studio's Trigger tab: whether the shortcuts can listen, with the
// actions that fix it. It shows the state of two flags and raises one of three actions per
// click; it checks nothing itself and changes only when the host gives it other flags.

#include "app/TriggerSettingsModel.h"

#include <QWidget>

#include <functional>

namespace vantory {

class StudioButton;

class PermissionStatusCard final : public QWidget {
public:
    PermissionStatusCard(PermissionCardPlatform platform, QWidget* parent = nullptr);

    // Shows the state of the flags; the whole content is replaced when the state changes.
    void setFlags(bool accessibilityGranted, bool eventTapActive, bool waylandSession = false);
    const PermissionCardState& state() const { return state_; }
    // The button with that label; null when the state shows none.
    StudioButton* button(const QString& label) const;

    std::function<void()> onGrant;
    std::function<void()> onOpenSettings;
    std::function<void()> onRelaunch;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void rebuild();
    void raise(PermissionAction action);

    PermissionCardPlatform platform_;
    PermissionCardState state_;
    bool built_ = false;
    QWidget* content_ = nullptr;
};

} // namespace vantory
