#pragma once

// The root views of the ghost and toast panels. The ghost shows the store's ghost state and
// cross-fades when the previewed workspace changes; the toast shows the store's active toast.

#include "app/VantoryStore.h"
#include "port/Scheduler.h"
#include "ui/WheelPainter.h"

#include <QRegion>
#include <QWidget>

namespace vantory {

class LiveDesktopGhostOverlayView final : public QWidget {
public:
    LiveDesktopGhostOverlayView(GhostPreviewState& state, Scheduler& scheduler,
                                QWidget* parent = nullptr);
    ~LiveDesktopGhostOverlayView() override;
    bool isAnimating() const { return frameTimer_.isActive(); }
    void setIconSource(AppIconSource icons) { icons_ = std::move(icons); }
    // The opacity of the group shown now, 0…1 (1 once the cross-fade is done).
    double fadeIn() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void groupChanged();
    void frame();
    // Where the panes of the groups shown now stand: all that a change or a fade repaints.
    QRegion panesRegion() const;

    GhostPreviewState& state_;
    Scheduler& scheduler_;
    AppIconSource icons_;
    std::optional<WorkspaceGroup> shown_;
    std::optional<WorkspaceGroup> leaving_;
    MonotonicTime fadeStart_{};
    bool fading_ = false;
    TimerHandle frameTimer_;
    // The panes before a change of group, repainted with the new ones.
    QRegion before_;
};

class ActionToastView final : public QWidget {
public:
    explicit ActionToastView(VantoryStore& store, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VantoryStore& store_;
};

} // namespace vantory
