#pragma once

// The root views of the ghost and toast panels. The ghost shows the store's ghost state; with a
// compositor it cross-fades when the previewed workspace changes, without one it changes at once.
// The toast shows the store's active toast.

#include "app/VantoryStore.h"
#include "port/Scheduler.h"
#include "ui/PanelContent.h"
#include "ui/WheelPainter.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <vector>

namespace vantory {

class LiveDesktopGhostOverlayView final : public QWidget, public SettledPainting {
public:
    LiveDesktopGhostOverlayView(GhostPreviewState& state, Scheduler& scheduler,
                                QWidget* parent = nullptr);
    ~LiveDesktopGhostOverlayView() override;
    bool isAnimating() const { return frameTimer_.isActive(); }
    void setIconSource(AppIconSource icons) { icons_ = std::move(icons); }
    // The opacity of the group shown now, 0…1 (1 once the cross-fade is done).
    double fadeIn() const;

    // The group shown once any fade is done: what the window is cut to without a compositor.
    void paintSettled(QPainter& painter) override;
    std::size_t settledKey() const override;
    // The panes' faint glass belongs to the shape: it is all they show inside their rims.
    int shapeThreshold() const override { return 8; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void groupChanged();
    // Without a compositor: the group hovered now shown at once, then the window cut to it.
    void showAtOnce();
    // A step of the cross-fade between the two windows.
    void frame();
    // Without a compositor: cuts the window to the group shown.
    void recut();
    // Where the panes of the groups shown now stand: all that a change or a fade repaints.
    QRegion panesRegion() const;
    // Without a compositor each group's ghost is painted once, in device pixels over its panes'
    // bounding area (over the opaque underlay when the window shows one): a hover change then
    // only copies it. The last two groups shown are kept (a pointer going back and forth
    // between two slices), and given back when hidden.
    struct GhostImage {
        WorkspaceGroup group;
        Size screen;
        QPoint at;
        bool opaque = false;
        int serial = 0;
        QImage image;
    };
    const GhostImage& ghostImage(const WorkspaceGroup& group, double ratio, bool opaque);
    const GhostImage* findImage(const WorkspaceGroup& group, double ratio, bool opaque) const;
    // Where two images of one place and size differ, in the view's points; the last pair
    // compared is remembered.
    QRegion changedBetween(const GhostImage& a, const GhostImage& b);
    struct Compared {
        int first = -1;
        int second = -1;
        QRegion region;
    } compared_;
    int serials_ = 0;
    std::vector<GhostImage> images_;

    // With a compositor the ghost's window and its panel's companion each hold one group's
    // ghost, painted once at full strength; a cross-fade then only sets the two windows'
    // opacity, which the compositor applies without a repaint. Layer 0 is this view's window,
    // layer 1 the companion's.
    bool canFadeWindows() const;
    void useWindows(bool windows);
    QWidget* layerView(int layer);
    void holdInLayer(int layer, const std::optional<WorkspaceGroup>& group);
    void setLayerOpacities(double in);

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
    bool windows_ = false;
    bool showFiltered_ = false;
    std::optional<WorkspaceGroup> held_[2];
    int shownLayer_ = -1;
    int leavingLayer_ = -1;
    QPointer<QWidget> companionView_;
};

// The toast's picture, shadow and all, is painted off the main thread once its payload is known:
// the shadow is blurred for each toast's own width, and fresh, which held a show's turn for
// more than a frame. A toast replacing one shown keeps the one shown until its own picture is
// made; a picture made for a toast gone by then is dropped.
class ActionToastView final : public QWidget, public PreparedPainting {
public:
    ActionToastView(VantoryStore& store, Scheduler& scheduler, QWidget* parent = nullptr);
    ~ActionToastView() override;

    bool isPrepared(double ratio, bool opaque, std::function<void()> ready) override;
    QRegion preparedCut() const override;
    std::optional<QRegion> preparedBlur() const override;

    struct Picture {
        ActionToastPayload toast;
        double ratio = 1;
        bool opaque = false;
        QImage image;
        QRegion cut;
        std::optional<QRegion> blur;
    };
    // The toast at a ratio in a view of this size, over the underlay or not, with its cut and,
    // without the underlay, the area to blur behind, as the panel finds them from a paint. Any
    // thread.
    static Picture paintPicture(const ActionToastPayload& toast, double ratio, bool opaque,
                                QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool panelOpaque() const;
    void toastChanged();
    void adopt(Picture picture, int serial);

    VantoryStore& store_;
    Scheduler& scheduler_;
    // The picture painted now (while a replacing toast's is made, the one it replaces).
    std::optional<Picture> shown_;
    // The picture on its way: what it is for and its serial; results of older ones are dropped.
    struct Making {
        ActionToastPayload toast;
        double ratio = 1;
        bool opaque = false;
        QSize size;
    };
    std::optional<Making> making_;
    int serial_ = 0;
    std::function<void()> ready_;
    // Checked on the main thread when a picture comes back.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vantory
