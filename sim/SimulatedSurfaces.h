#pragma once

// The wheel's surfaces in memory: panels are the simulated floating panels, each named by the
// surface it shows; the Studio window records what was done to it. One log, shared by all, so a
// test reads the order of ordering in and out across surfaces:
//   "make wheel (x,y,w,h) level=1000 mouse=1", "wheel frame (x,y,w,h) redraw=0", "wheel front",
//   "wheel out", "studio make", "studio center", "studio forward", "studio out", "studio closed".

#include "port/FloatingSurfaces.h"
#include "sim/SimulatedFloatingPanels.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantory {

class SimulatedSurfaces final : public WheelSurfaceFactory {
public:
    struct PanelRecord {
        FloatingPanelConfig config;
        Rect frame;
        bool visible = false;
        int made = 0;
    };

    std::unique_ptr<FloatingPanel> makePanel(WheelSurface kind, const FloatingPanelConfig& config,
                                             const Rect& frame) override;
    std::unique_ptr<StudioSurface> makeStudioWindow() override;

    const std::vector<std::string>& log() const { return state_->log; }
    void clearLog() { state_->log.clear(); }

    // None until a panel of that kind is made.
    std::optional<PanelRecord> panel(WheelSurface kind) const;
    // The panels underneath, with their stacking order.
    const SimulatedFloatingPanels& panels() const { return state_->panels; }
    int studioWindowsMade() const { return state_->studiosMade; }
    bool studioVisible() const { return state_->studioVisible; }
    // The user closes the Studio with its close button.
    void closeStudio();
    // On the real desktop the toast's panel shows its content once its picture is made, a
    // moment after it is ordered front. While held, what a panel waits for once shown
    // (FloatingPanel::onceShown) waits until showHeld.
    void holdShows(bool hold) { state_->holdShows = hold; }
    void showHeld();

    static std::string_view name(WheelSurface kind);

    struct State {
        SimulatedFloatingPanels panels;
        std::vector<std::string> log;
        std::map<WheelSurface, FloatingPanel*> latest;
        std::map<WheelSurface, int> made;
        int studiosMade = 0;
        bool studioVisible = false;
        bool holdShows = false;
        std::map<WheelSurface, std::function<void()>> heldShows;
    };

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace vantory
