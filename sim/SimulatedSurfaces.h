#pragma once

// Floating surfaces in memory: every panel and the Studio window record what was done to them,
// in one log shared by all, so a test reads the order of ordering in and out across surfaces.
//
// Log entries: "make wheel (x,y,w,h) level=1000 mouse=1", "wheel frame (x,y,w,h) redraw=0",
// "wheel layout", "wheel front", "wheel out", "studio make", "studio center", "studio forward",
// "studio out".

#include "port/FloatingSurfaces.h"

#include <map>
#include <memory>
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

    std::unique_ptr<FloatingSurface> makePanel(WheelSurface kind, const FloatingPanelConfig& config,
                                               const Rect& frame) override;
    std::unique_ptr<StudioSurface> makeStudioWindow() override;

    const std::vector<std::string>& log() const { return state_->log; }
    // The entries that start with prefix, in order.
    std::vector<std::string> log(std::string_view prefix) const;
    void clearLog() { state_->log.clear(); }

    // nullptr until the panel of that kind is made.
    const PanelRecord* panel(WheelSurface kind) const;
    int studioWindowsMade() const { return state_->studiosMade; }
    bool studioVisible() const { return state_->studioVisible; }
    // The user closes the Studio with its close button.
    void closeStudio();

    static std::string_view name(WheelSurface kind);

    struct State {
        std::vector<std::string> log;
        std::map<WheelSurface, PanelRecord> panels;
        int studiosMade = 0;
        bool studioVisible = false;
    };

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace vantory
