#include "ui/WheelSurfaceViews.h"

#include "core/AnimationCurves.h"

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
    connect(&state_, &GhostPreviewState::changed, this, [this](int p) {
        if (p == int(GhostPreviewState::Property::group)) groupChanged();
        update();
    });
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
    if (fadeIn() >= 1) {
        fading_ = false;
        leaving_.reset();
    } else {
        frameTimer_ = scheduler_.after(kFrame, [this] { frame(); });
    }
    update();
}

void LiveDesktopGhostOverlayView::paintEvent(QPaintEvent*) {
    const Size size = state_.screenSize();
    if (!(size.width > 0)) return;
    QPainter p(this);
    const double in = fadeIn();
    if (leaving_ && in < 1) {
        p.setOpacity(1 - in);
        paintGhost(p, *leaving_, size, icons_);
    }
    if (shown_) {
        p.setOpacity(in);
        paintGhost(p, *shown_, size, icons_);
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
