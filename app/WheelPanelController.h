#pragma once

// Everything a person sees when the trigger fires: the wheel at the pointer, the desktop ghost of
// the hovered workspace, the result toast and the Studio window. The controller places and orders
// these surfaces, tracks the pointer while the wheel is open, turns moves into the hovered slice
// (with a haptic tick per change) and clicks into a commit or a close. When a hold begins or ends
// is the trigger engine's business; what a slice does is the shell's, through onExecuteSlice.
// One instance, main thread only.

#include "app/VantoryStore.h"
#include "app/WindowEngine.h"
#include "core/Geometry.h"
#include "core/WheelVocabulary.h"
#include "port/Desktop.h"
#include "port/FloatingSurfaces.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantory {

class WheelPanelController final {
public:
    // The surfaces' sizes in points (port/Screens.h turns them into device pixels).
    static constexpr Size wheelCanvasSize{560, 610};
    static constexpr Size ghostInitialSize{1280, 800};
    static constexpr Size toastSize{560, 96};

    WheelPanelController(VantoryStore& store, WindowEngine& windowEngine, Desktop desktop,
                         WheelSurfaceFactory& surfaces);
    ~WheelPanelController();
    WheelPanelController(const WheelPanelController&) = delete;
    WheelPanelController& operator=(const WheelPanelController&) = delete;

    // Makes the wheel, ghost and toast panels off screen, so their first show only moves them.
    void preparePanels();
    // Shows the wheel of ring (the tactical ring while files are dragged) centred near point, a
    // location in the bottom-left space, on the screen under the pointer.
    void openWheel(std::vector<std::filesystem::path> urls, WheelRing ring, Point point);
    void selectRing(WheelRing ring);
    // Closes the wheel and carries out the slice at index of the ring; out of range does nothing.
    void quickFire(int index);
    void closeWheel();
    // Hovers the slice under the pointer as it is now. The monitors call it at every reported
    // move; a commit calls it once more, for a pointer that moved unreported (a warp).
    void updatePointer();
    void showToast(const ActionToastPayload& payload);
    void openEditor(EditorTab tab);

    // Carries out a chosen slice; raised after the wheel has closed.
    std::function<void(const WheelSlicePayload&)> onExecuteSlice = [](const WheelSlicePayload&) {};
    // Raised as the last step of every close.
    std::function<void()> onWheelClosed = [] {};

    // Bottom-left space; (0, 0) until the first open.
    Point wheelCenterScreenPoint() const { return wheelCenterScreenPoint_; }
    Rect cachedGhostAppKitFrame() const { return cachedGhostAppKitFrame_; }
    // The pointer monitors currently installed (four while open).
    int installedMonitorCount() const;

    FloatingPanel* wheelPanel() const { return wheelPanel_.get(); }
    FloatingPanel* ghostPanel() const { return ghostPanel_.get(); }
    FloatingPanel* toastPanel() const { return toastPanel_.get(); }
    StudioSurface* editorWindow() const { return editorWindow_.get(); }

private:
    void assertMainThread() const;
    void makeWheelPanelIfAbsent(const Rect& frame);
    void makeGhostPanelIfAbsent(const Rect& frame);
    void placeGhost(const Screen& screen, const Screen& primary);
    void animatePresentation();
    void playHaptic();
    void installMouseMonitors();
    void removeMouseMonitors();
    void handleClick();
    void updateGhostPreview();

    VantoryStore& store_;
    WindowEngine& windowEngine_;
    Desktop desktop_;
    WheelSurfaceFactory& surfaces_;

    std::unique_ptr<FloatingPanel> wheelPanel_;
    std::unique_ptr<FloatingPanel> ghostPanel_;
    std::unique_ptr<FloatingPanel> toastPanel_;
    std::unique_ptr<StudioSurface> editorWindow_;
    Point wheelCenterScreenPoint_{};
    // Device pixels per point on the screen the wheel opened on.
    double wheelScale_ = 1;
    Rect cachedGhostAppKitFrame_{};
    std::optional<Subscription> globalMouseMoveMonitor_;
    std::optional<Subscription> localMouseMoveMonitor_;
    std::optional<Subscription> localClickMonitor_;
    std::optional<Subscription> globalClickMonitor_;
    TimerHandle toastDismissTask_;
    // Deferred work holds this weakly and does nothing once the controller is gone.
    std::shared_ptr<WheelPanelController*> self_;
};

} // namespace vantory
