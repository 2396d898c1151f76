/*
 * Runs the pop-up wheel with its ghost preview, result toast and Studio window. Opening writes the
 * store, computes the wheel's centre and scale, places the panels and installs the input monitors.
 * From then on each reported move goes through updatePointer, which turns the pointer's place into
 * a hovered index in the store. A click refreshes that index and closes the wheel before the
 * chosen payload is handed out. The views learn of all this through the store, so the order of its
 * writes matters. Deferred callbacks reach the controller only through a weak handle.
 */
#include "app/WheelPanelController.h"

#include "core/LayoutResolver.h"
#include "core/WheelGeometry.h"

#include <cassert>
#include <cmath>
#include <stdexcept>

namespace vantory {

namespace {

// Panels made in advance wait here; they get their real frame before they are ordered to the
// front.
constexpr Point kOffScreenOrigin{-2000, -2000};
// The wheel is kept this far inside the visible frame: its diameter is the canvas height.
constexpr double kWheelDiameter = 610;
constexpr double kWheelMargin = 12;
// The wheel's centre lies 280 points from the canvas's left edge and 279 from its top, so 331
// from its bottom.
constexpr Point kCentreFromCanvasOrigin{280, 331};
// Hit-testing of the pointer against the drawn wheel.
constexpr double kDeadZoneRadius = 52;
// Both radii are in points, because updatePointer divides by the screen's scale before testing. At
// scale 2, a pointer 104 device pixels from the centre is 52 points away, right at the dead zone's
// edge.
constexpr double kHitOuterRadius = 232;
constexpr double kBoundaryHysteresisDegrees = 4;
// The toast stands 6 points below the top of the visible frame.
constexpr double kToastTopGap = 6;
constexpr Seconds kToastDuration{2.2};

// Shown on every desktop, kept out of the task switcher, allowed over full-screen windows.
constexpr std::uint32_t kCollection = PanelCollection::canJoinAllSpaces |
                                      PanelCollection::transient |
                                      PanelCollection::fullScreenAuxiliary;
constexpr FloatingPanelConfig kWheelPanel{.level = PanelLevel::screenSaver,
                                          .collectionBehavior = kCollection,
                                          .floatingPanel = true,
                                          .blursBehind = true};
// The ghost and the toast let clicks through to what lies below.
constexpr FloatingPanelConfig kGhostPanel{
    .level = PanelLevel::floating, .collectionBehavior = kCollection, .ignoresMouseEvents = true};
constexpr FloatingPanelConfig kToastPanel{.level = PanelLevel::status,
                                          .collectionBehavior = kCollection,
                                          .ignoresMouseEvents = true,
                                          .blursBehind = true};

const InputEventMask kMoveEvents = eventMask(InputEventType::mouseMoved);

// Halves away from zero, as panel origins are rounded.
Point roundedPoint(Point p) {
    return {std::round(p.x), std::round(p.y)};
}

} // namespace

// The shared pointer owns only a cell holding this, not the controller. Locking it therefore tells
// a callback that the controller still exists but does not prolong its life.
WheelPanelController::WheelPanelController(VantoryStore& store, WindowEngine& windowEngine,
                                           Desktop desktop, WheelSurfaceFactory& surfaces)
    : store_(store), windowEngine_(windowEngine), desktop_(desktop), surfaces_(surfaces),
      self_(std::make_shared<WheelPanelController*>(this)) {}

// The toast timer and the monitors are cancelled outright. A presentation turn already posted has
// no handle to cancel, so it relies on the weak pointer failing to lock.
WheelPanelController::~WheelPanelController() {
    toastDismissTask_.cancel();
    removeMouseMonitors();
}

// Throws instead of asserting, so the check also holds in builds with NDEBUG.
void WheelPanelController::assertMainThread() const {
    if (!desktop_.scheduler.isMainThread())
        throw std::logic_error("WheelPanelController used off the main thread");
}

int WheelPanelController::installedMonitorCount() const {
    return int(globalMouseMoveMonitor_.has_value()) + int(localMouseMoveMonitor_.has_value()) +
           int(localClickMonitor_.has_value()) + int(globalClickMonitor_.has_value());
}

// The frame counts only when the panel is created. A panel that exists keeps its old frame, which
// is why openWheel calls setFrame afterwards.
void WheelPanelController::makeWheelPanelIfAbsent(const Rect& frame) {
    if (!wheelPanel_) wheelPanel_ = surfaces_.makePanel(WheelSurface::wheel, kWheelPanel, frame);
}

void WheelPanelController::makeGhostPanelIfAbsent(const Rect& frame) {
    if (!ghostPanel_) ghostPanel_ = surfaces_.makePanel(WheelSurface::ghost, kGhostPanel, frame);
}

// May be called again: panels that already exist are kept as they are.
void WheelPanelController::preparePanels() {
    assertMainThread();
    makeWheelPanelIfAbsent(Rect(kOffScreenOrigin, wheelCanvasSize));
    makeGhostPanelIfAbsent(Rect(kOffScreenOrigin, ghostInitialSize));
    // The first toast, at the end of a pack or a capture, only moves it as well.
    if (!toastPanel_)
        toastPanel_ = surfaces_.makePanel(WheelSurface::toast, kToastPanel,
                                          Rect(kOffScreenOrigin, toastSize));
}

// The setting is read at every tick, so a change takes effect at once, even with the wheel open.
void WheelPanelController::playHaptic() {
    if (store_.hapticsEnabled()) desktop_.haptics.perform(HapticPattern::alignment);
}

// ---- The wheel

void WheelPanelController::openWheel(std::vector<std::filesystem::path> urls, WheelRing ring,
                                     Point point) {
    assertMainThread();
    // Both ways out for lack of a screen come before the first store write, so an open that fails
    // leaves the state as it was.
    const auto screen = windowEngine_.screenUnderMouse();
    if (!screen) return;
    const auto screens = desktop_.screens.screens();
    if (screens.empty()) return;
    const Screen& primary = screens.front();

    // Must be read before the move below, after which the contents of urls are unspecified.
    const bool dragging = !urls.empty();
    store_.setDraggedFileURLs(std::move(urls));
    store_.setActiveRing(dragging ? WheelRing::tactical : ring);
    // Has to run before the panels are placed, since it fills the cached frame that the ghost
    // panel receives below.
    placeGhost(*screen, primary);
    wheelScale_ = screen->backingScaleFactor;
    // The clamped centre, not the requested point, is kept: updatePointer measures from it, so
    // hit-testing follows the wheel when a screen edge pushes it inwards.
    wheelCenterScreenPoint_ =
        WheelGeometry::clampedCenter(point, screen->toDevice(kWheelDiameter), screen->visibleFrame,
                                     screen->toDevice(kWheelMargin));
    store_.setHoveredSliceIndex(std::nullopt);
    // The panel is placed by its bottom-left corner, so the centre's offset is taken away. At
    // scale 2 the offset is (560, 662), and a centre at (1000, 900) gives the origin (440, 238).
    // Only the origin is rounded; the stored centre stays exact.
    const Point fromOrigin = screen->toDevice(kCentreFromCanvasOrigin);
    const Point origin = roundedPoint(
        {wheelCenterScreenPoint_.x - fromOrigin.x, wheelCenterScreenPoint_.y - fromOrigin.y});
    store_.pointerState().reset();
    // Also matters when the wheel is opened again while still up: presented falls back to false,
    // so the entrance can play anew.
    store_.setWheelPresented(false);
    store_.setIsWheelVisible(true);

    const Rect wheelFrame(origin, screen->toDevice(wheelCanvasSize));
    makeWheelPanelIfAbsent(wheelFrame);
    makeGhostPanelIfAbsent(cachedGhostAppKitFrame_);
    // The ghost is only moved here, not shown. It comes to the front once a slice with a workspace
    // group is hovered.
    ghostPanel_->setFrame(cachedGhostAppKitFrame_, false);
    wheelPanel_->setFrame(wheelFrame, false);
    wheelPanel_->orderFrontRegardless();

    // The view lays out hidden first, then springs in on the next turn.
    std::weak_ptr<WheelPanelController*> weak = self_;
    desktop_.scheduler.post([weak] {
        if (auto self = weak.lock()) (*self)->animatePresentation();
    });
    playHaptic();
    // Comes last, when the centre, the scale and the visible flag that updatePointer depends on
    // are all set.
    installMouseMonitors();
}

// The wheel may have closed between the post and this turn; presented must then stay false.
void WheelPanelController::animatePresentation() {
    if (store_.isWheelVisible()) store_.setWheelPresented(true);
}

// Removes earlier monitors first, so opening an open wheel does not handle each event twice. The
// local handlers pass the event on unchanged. Should one click reach both click monitors, the
// second call finds the wheel hidden and returns.
void WheelPanelController::installMouseMonitors() {
    removeMouseMonitors();
    std::weak_ptr<WheelPanelController*> weak = self_;
    auto onMove = [weak](const InputEvent&) {
        if (auto self = weak.lock()) (*self)->updatePointer();
    };
    auto onClick = [weak](const InputEvent&) {
        if (auto self = weak.lock()) (*self)->handleClick();
    };
    auto& input = desktop_.input;
    globalMouseMoveMonitor_ = input.addGlobalMonitor(kMoveEvents, onMove);
    localMouseMoveMonitor_ = input.addLocalMonitor(
        kMoveEvents, [onMove](const InputEvent& e) -> std::optional<InputEvent> {
            onMove(e);
            return e;
        });
    localClickMonitor_ =
        input.addLocalMonitor(eventMask(InputEventType::leftMouseUp),
                              [onClick](const InputEvent& e) -> std::optional<InputEvent> {
                                  onClick(e);
                                  return e;
                              });
    globalClickMonitor_ = input.addGlobalMonitor(eventMask(InputEventType::leftMouseDown), onClick);
}

// Does nothing for monitors that are not installed. Emptying the optionals brings
// installedMonitorCount back to 0.
void WheelPanelController::removeMouseMonitors() {
    for (auto* monitor : {&globalMouseMoveMonitor_, &localMouseMoveMonitor_, &localClickMonitor_,
                          &globalClickMonitor_})
        if (*monitor) (*monitor)->cancel();
    globalMouseMoveMonitor_.reset();
    localMouseMoveMonitor_.reset();
    localClickMonitor_.reset();
    globalClickMonitor_.reset();
}

void WheelPanelController::updatePointer() {
    assertMainThread();
    if (!store_.isWheelVisible()) return;
    // The live location is used, not the event's, so handleClick can call this without a move
    // event.
    const Point m = desktop_.screens.pointerLocation();
    // Both points have y pointing up, hence the minus sign below. With the centre at (1000, 900),
    // the pointer at (1100, 1000) and scale 2, v is (50, -50): up and to the right, about 70.7
    // points out.
    const Point c = wheelCenterScreenPoint_;
    const auto n = static_cast<std::int64_t>(store_.currentSlices().size());
    if (n == 0) return;

    // The views' frame, in points: x to the right, y down.
    const Point v{(m.x - c.x) / wheelScale_, -(m.y - c.y) / wheelScale_};
    const WheelGeometry geometry{n, kDeadZoneRadius, kHitOuterRadius, kBoundaryHysteresisDegrees};
    // Written on every move, ahead of the early return below, so the views can follow the pointer
    // within a single slice.
    auto& pointer = store_.pointerState();
    pointer.setVector(v);
    pointer.setDistance(std::hypot(v.x, v.y));
    pointer.setAngle(geometry.aimAngle(v));

    // The hovered slice goes into the geometry together with the hysteresis, so the answer near a
    // boundary can depend on where the pointer came from.
    const auto current = store_.hoveredSliceIndex();
    const auto previous = current ? std::optional<std::int64_t>(*current) : std::nullopt;
    const auto next = geometry.sliceIndex(v, previous);
    const auto nextIndex = next ? std::optional<int>(static_cast<int>(*next)) : std::nullopt;
    // Stops here while the slice stays the same; otherwise every small move would tick and refresh
    // the ghost. Leaving the slices altogether counts as a change.
    if (nextIndex == current) return;
    store_.setHoveredSliceIndex(nextIndex);
    playHaptic();
    updateGhostPreview();
}

void WheelPanelController::handleClick() {
    assertMainThread();
    if (!store_.isWheelVisible()) return;
    // Where the pointer is now, also when it got there without any motion reported (a warp).
    updatePointer();
    // A click that hits no slice only dismisses the wheel.
    if (!store_.hoveredSliceIndex()) {
        closeWheel();
        return;
    }
    // Taken before the close, which clears the hovered index that this lookup depends on.
    const auto slice = store_.hoveredSlice();
    closeWheel();
    if (slice) onExecuteSlice(slice->payload);
}

// The range is checked first, so a bad index leaves an open wheel open: with 6 slices, 0 to 5 fire
// and 6 is ignored. The payload is copied before the close changes the store.
void WheelPanelController::quickFire(int index) {
    assertMainThread();
    const auto slices = store_.currentSlices();
    if (index < 0 || static_cast<std::size_t>(index) >= slices.size()) return;
    const WheelSlicePayload payload = slices[static_cast<std::size_t>(index)].payload;
    closeWheel();
    onExecuteSlice(payload);
}

// Choosing the active ring again keeps the hover and gives no tick. A real change drops the hover,
// because the index counted the old ring's slices; the ghost is then refreshed from the empty
// hover and goes away.
void WheelPanelController::selectRing(WheelRing ring) {
    assertMainThread();
    if (ring == store_.activeRing()) return;
    store_.setActiveRing(ring);
    store_.setHoveredSliceIndex(std::nullopt);
    updateGhostPreview();
    playHaptic();
}

// Monitors go first, so no further move is tracked during the teardown. The panels are only
// ordered out and kept for the next open. The dragged file URLs are left in the store. The closing
// callback is raised even if the wheel was not open.
void WheelPanelController::closeWheel() {
    assertMainThread();
    removeMouseMonitors();
    store_.setWheelPresented(false);
    store_.setIsWheelVisible(false);
    store_.setHoveredSliceIndex(std::nullopt);
    store_.pointerState().reset();
    store_.ghostState().setGroup(std::nullopt);
    if (wheelPanel_) wheelPanel_->orderOut();
    if (ghostPanel_) ghostPanel_->orderOut();
    onWheelClosed();
}

// ---- The desktop ghost

void WheelPanelController::placeGhost(const Screen& screen, const Screen& primary) {
    const Rect usable = windowEngine_.usableFrame(screen, primary);
    // The flip uses the top edge of the primary screen, also when the wheel opens on another one.
    cachedGhostAppKitFrame_ = LayoutResolver::flipped(usable, primary.frame.maxY());
    // The cached frame is in device pixels for the panel, while the ghost's view gets its size in
    // points.
    store_.ghostState().setScreenSize(screen.toPoints(cachedGhostAppKitFrame_.size()));
    store_.ghostState().setGroup(std::nullopt);
}

void WheelPanelController::updateGhostPreview() {
    std::optional<WheelSliceModel> slice;
    if (store_.isWheelVisible() && store_.showDesktopGhostPreview()) slice = store_.hoveredSlice();
    // The slice is a local copy that outlives this pointer's use; setGroup below takes its own
    // copy of the group.
    const WorkspaceGroup* group = slice ? slice->payload.group() : nullptr;
    if (!group) {
        store_.ghostState().setGroup(std::nullopt);
        if (ghostPanel_) ghostPanel_->orderOut();
        return;
    }
    store_.ghostState().setGroup(*group);
    // Going from one workspace slice to the next only swaps the group; a ghost already visible is
    // not ordered again.
    if (ghostPanel_ && !ghostPanel_->isVisible()) {
        ghostPanel_->orderFrontRegardless();
        // The ghost stands below the wheel by level; bring the wheel forward again all the same.
        if (wheelPanel_) wheelPanel_->orderFrontRegardless();
    }
}

// ---- The toast

void WheelPanelController::showToast(const ActionToastPayload& payload) {
    assertMainThread();
    store_.setActiveToast(payload);
    // An earlier toast's timer must not take down this one. If the first had been up for 1.5
    // seconds, the second would vanish after 0.7.
    toastDismissTask_.cancel();

    std::weak_ptr<WheelPanelController*> weak = self_;
    auto dismiss = [weak] {
        auto self = weak.lock();
        if (!self) return;
        auto& controller = **self;
        // The panel leaves before its payload is cleared, so the toast is not seen emptied.
        if (controller.toastPanel_) controller.toastPanel_->orderOut();
        controller.store_.setActiveToast(std::nullopt);
    };

    const auto screen = windowEngine_.screenUnderMouse();
    if (!screen) {
        // Nothing can show; an earlier toast still up leaves now, and this one is dismissed on
        // the usual schedule so it never stays pending.
        if (toastPanel_) toastPanel_->orderOut();
        toastDismissTask_ = desktop_.scheduler.after(kToastDuration, dismiss);
        return;
    }
    const Rect& vf = screen->visibleFrame;
    // Centred across the visible frame and hung from its top. At scale 1, with the middle at 960
    // and the top at 1055, the origin is (680, 953).
    const Size size = screen->toDevice(toastSize);
    const Point origin = roundedPoint(
        {vf.midX() - size.width / 2, vf.maxY() - size.height - screen->toDevice(kToastTopGap)});
    const Rect frame(origin, size);
    if (!toastPanel_) toastPanel_ = surfaces_.makePanel(WheelSurface::toast, kToastPanel, frame);
    toastPanel_->setFrame(frame, true);
    toastPanel_->orderFrontRegardless();
    // Its time runs from when it shows: its picture may take a moment to make.
    toastPanel_->onceShown([weak, dismiss] {
        auto self = weak.lock();
        if (!self) return;
        (*self)->toastDismissTask_ = (*self)->desktop_.scheduler.after(kToastDuration, dismiss);
    });
}

// ---- The Studio

void WheelPanelController::openEditor(EditorTab tab) {
    assertMainThread();
    // Set before the window is made, so a new Studio window already finds the requested tab.
    if (tab != store_.selectedEditorTab()) store_.setSelectedEditorTab(tab);
    // The window is made once and reused. It is centred only at creation, so later calls leave it
    // where it stands.
    if (editorWindow_) {
        editorWindow_->bringForward();
        return;
    }
    editorWindow_ = surfaces_.makeStudioWindow();
    editorWindow_->center();
    editorWindow_->bringForward();
}

} // namespace vantory
