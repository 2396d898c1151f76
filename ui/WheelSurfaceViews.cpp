#include "ui/WheelSurfaceViews.h"

#include "core/AnimationCurves.h"
#include "core/WheelFace.h"

#include <QPaintEvent>
#include <QPainter>

namespace vantory {

namespace {
constexpr double kCrossFadeSeconds = 0.14;
constexpr Seconds kFrame{1.0 / 60};
} // namespace

LiveDesktopGhostOverlayView::LiveDesktopGhostOverlayView(GhostPreviewState& state,
                                                         Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), state_(state), scheduler_(scheduler), shown_(state.group()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Only the panes are painted, so only they are repainted: a full-screen translucent surface
    // costs the whole screen's pixels on every frame.
    connect(&state_, &GhostPreviewState::willChange, this, [this](int p) {
        if (p == int(GhostPreviewState::Property::group)) before_ = panesRegion();
    });
    connect(&state_, &GhostPreviewState::changed, this, [this](int p) {
        if (p != int(GhostPreviewState::Property::group)) {
            update();
            return;
        }
        groupChanged();
        update(before_ + panesRegion());
        before_ = {};
    });
}

QRegion LiveDesktopGhostOverlayView::panesRegion() const {
    QRegion region;
    const Size size = state_.screenSize();
    for (const auto* group : {&leaving_, &shown_}) {
        if (!*group) continue;
        // Rims are antialiased across the pane's edge: a pixel more on each side.
        for (const auto& pane : WheelFace::ghostPanes(**group, size))
            region += QRectF(pane.rect.x, pane.rect.y, pane.rect.width, pane.rect.height)
                          .toAlignedRect()
                          .adjusted(-1, -1, 1, 1);
    }
    return region;
}

LiveDesktopGhostOverlayView::~LiveDesktopGhostOverlayView() {
    frameTimer_.cancel();
}

double LiveDesktopGhostOverlayView::fadeIn() const {
    if (!fading_) return 1;
    const double t = std::chrono::duration<double>(scheduler_.monotonicNow() - fadeStart_).count();
    return t >= kCrossFadeSeconds ? 1 : easeOut(kCrossFadeSeconds).value(t);
}

void LiveDesktopGhostOverlayView::groupChanged() {
    const auto& group = state_.group();
    const auto id = [](const std::optional<WorkspaceGroup>& g) {
        return g ? std::optional(g->id) : std::nullopt;
    };
    if (id(group) == id(shown_)) {
        shown_ = group;
        return;
    }
    leaving_ = shown_;
    shown_ = group;
    fadeStart_ = scheduler_.monotonicNow();
    fading_ = true;
    if (!frameTimer_.isActive()) frameTimer_ = scheduler_.after(kFrame, [this] { frame(); });
}

void LiveDesktopGhostOverlayView::frame() {
    frameTimer_ = {};
    // The leaving panes too, while they are still known.
    update(panesRegion());
    if (fadeIn() >= 1) {
        fading_ = false;
        leaving_.reset();
    } else {
        frameTimer_ = scheduler_.after(kFrame, [this] { frame(); });
    }
}

void LiveDesktopGhostOverlayView::paintEvent(QPaintEvent* event) {
    const Size size = state_.screenSize();
    if (!(size.width > 0)) return;
    QPainter p(this);
    const double in = fadeIn();
    const QRegion& only = event->region();
    if (leaving_ && in < 1) {
        p.setOpacity(1 - in);
        paintGhost(p, *leaving_, size, icons_, &only);
    }
    if (shown_) {
        p.setOpacity(in);
        paintGhost(p, *shown_, size, icons_, &only);
    }
}

ActionToastView::ActionToastView(VantoryStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(560, 96);
    connect(&store_, &VantoryStore::changed, this, [this](int p) {
        if (p == int(VantoryStore::Property::activeToast)) update();
    });
}

void ActionToastView::paintEvent(QPaintEvent*) {
    const auto& toast = store_.activeToast();
    if (!toast) return;
    QPainter p(this);
    paintToast(p, *toast);
}

} // namespace vantory
