#pragma once

// The wheel panel's root view: the whole 560 × 610 canvas of the open wheel, read from the store
// and its pointer state, animated on the scheduler's clock. Three springs follow the store: the
// hovered slice (pushes and recedes), the presentation (the stage grows and fades in) and the
// ring (the new ring's sectors fade in). Frames run at the display's rate only while a spring
// moves on screen: within half a device pixel and half a step of opacity of its rest it shows
// at rest, and once all do no timer is left. A frame repaints only what changed.

#include "app/VantoryStore.h"
#include "port/Scheduler.h"
#include "ui/PanelContent.h"
#include "ui/WheelPainter.h"

#include <QWidget>

#include <functional>

#include <vector>

namespace vantory {

class WheelOverlayView final : public QWidget, public SettledPainting {
public:
    WheelOverlayView(VantoryStore& store, Scheduler& scheduler, QWidget* parent = nullptr);
    ~WheelOverlayView() override;

    // The frame as it stands now.
    WheelScene scene() const;
    // While the springs move, or a frame asked for is still to be painted (Qt paints it later,
    // or it waits for the server to have read the one before).
    bool isAnimating() const {
        return frameTimer_.isActive() || ((frameUnpainted_ || framePutOff_) && isVisible());
    }
    void setIconSource(AppIconSource icons);
    // The wheel as it stands once presented, hover and ring fades settled.
    void paintSettled(QPainter& painter) override;
    std::size_t settledKey() const override;
    // The hovered slice aside: the blur behind stays as the open found it while hovers come and
    // go, and a hover is no reason to paint the whole wheel again to find it.
    std::size_t blurKey() const override;
    // The key the view gives while it shows scene settled: an outline found ahead for it is
    // used when the view shows it.
    static std::size_t settledKey(const WheelScene& scene);
    // Called after every paint (the time to a first frame is measured with it).
    std::function<void()> onPainted;
    // Each frame repaints a few parts of the canvas whole: its window keeps the pixels.
    bool wantsOwnPixels() const override { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Painted into the window's own pixels when not through Qt's store.
    QPaintEngine* paintEngine() const override { return nullptr; }

private:
    struct Spring {
        double response = 0.13;
        double damping = 0.82;
        MonotonicTime start{};
        bool running = false;
        // Of the curve, in seconds; found on first use.
        mutable double settlingTime = -1;
        // Progress from 0 toward 1 (it may overshoot) at now; 1 once settled.
        double progress(MonotonicTime now) const;
        bool settled(MonotonicTime now) const;
    };
    struct Animated {
        double from = 0;
        double to = 0;
        double at(double progress) const { return from + (to - from) * progress; }
    };

    // The springs' values at a time, those that would not show against their rest at rest.
    struct Motion {
        std::vector<double> push;
        std::vector<double> opacity;
        double presented = 1;
        double ringFade = 1;
    };
    Motion motion(MonotonicTime now) const;
    // Sets every value of s for now; the slices only when asked.
    void fillScene(WheelScene& s, bool copySlices) const;

    static std::size_t outlineKey(WheelRing ring, const std::vector<WheelSliceModel>& slices,
                                  std::optional<int> hovered, WheelVisualStyle style,
                                  TriggerMode mode, std::size_t drops);

    void storeChanged(int property);
    void retarget(MonotonicTime now);
    void startSpring(Spring& spring, MonotonicTime now);
    void scheduleFrame();
    void frame();
    // Asks for the part of the canvas that changed since the frame asked for last.
    void requestFrame();
    // Whether the panel's window is translucent: a compositor applies its opacity, and Qt clears
    // each frame's area before it is painted.
    bool fadesByWindow() const;

    VantoryStore& store_;
    Scheduler& scheduler_;
    AppIconSource icons_;

    std::optional<int> hovered_;
    WheelRing ring_ = WheelRing::workspaces;
    std::size_t sliceCount_ = 0;
    // The ring's slices as the store last announced them: a frame asks for them twice, and
    // building them walks every group.
    std::vector<WheelSliceModel> slices_;
    // Counts the changes of slices_.
    std::uint64_t slicesVersion_ = 0;
    WheelVisualStyle style_ = WheelVisualStyle::tacticalHUD;

    Spring hoverSpring_{0.13, 0.82};
    Spring presentSpring_{0.14, 0.82};
    Spring ringSpring_{0.2, 0.86};
    std::vector<Animated> push_;
    std::vector<Animated> opacity_;
    Animated presented_;
    Animated ringFade_{1, 1};
    TimerHandle frameTimer_;
    // The frame last asked for: what the next paint shows.
    std::optional<WheelScene> requested_;
    std::uint64_t requestedVersion_ = 0;
    // The scene asked for before it, kept to build the next one in.
    std::optional<WheelScene> spare_;
    std::uint64_t spareVersion_ = 0;
    // Counts the frames asked for.
    std::uint64_t framesAsked_ = 0;
    // A frame asked for, with something to paint, that no paint has shown yet.
    bool frameUnpainted_ = false;
    // A paint waits for the window's own pixels to be free again.
    bool framePutOff_ = false;
    // What the window's own pixels hold: the frame last painted there, in which of the window's
    // buffers, for a translucent window or not, and whether they hold the whole canvas. A paint
    // that comes with nothing new asked (the window's expose as it maps, then the view's own
    // update for the same frame) sends them again rather than painting it twice.
    struct OwnPainted {
        std::uint64_t frame = 0;
        std::uint64_t buffer = 0;
        bool fades = false;
        bool whole = false;
    } ownPainted_;
};

} // namespace vantory
