#include "sim/SimulatedSurfaces.h"

#include "sim/SimFormat.h"

namespace vantory {

namespace {

class Panel final : public FloatingSurface {
public:
    Panel(std::shared_ptr<SimulatedSurfaces::State> state, WheelSurface kind)
        : state_(std::move(state)), kind_(kind) {}
    void setFrame(const Rect& frame, bool redraw) override {
        record().frame = frame;
        log(" frame " + simlog::rect(frame) + " redraw=" + (redraw ? "1" : "0"));
    }
    void layoutNow() override { log(" layout"); }
    void orderFrontRegardless() override {
        record().visible = true;
        log(" front");
    }
    void orderOut() override {
        record().visible = false;
        log(" out");
    }
    bool isVisible() const override { return state_->panels.at(kind_).visible; }

private:
    SimulatedSurfaces::PanelRecord& record() { return state_->panels.at(kind_); }
    void log(const std::string& what) {
        state_->log.push_back(std::string(SimulatedSurfaces::name(kind_)) + what);
    }
    std::shared_ptr<SimulatedSurfaces::State> state_;
    WheelSurface kind_;
};

class Studio final : public StudioSurface {
public:
    explicit Studio(std::shared_ptr<SimulatedSurfaces::State> state) : state_(std::move(state)) {}
    void center() override { state_->log.push_back("studio center"); }
    void bringForward() override {
        state_->studioVisible = true;
        state_->log.push_back("studio forward");
    }
    void orderOut() override {
        state_->studioVisible = false;
        state_->log.push_back("studio out");
    }
    bool isVisible() const override { return state_->studioVisible; }

private:
    std::shared_ptr<SimulatedSurfaces::State> state_;
};

} // namespace

std::string_view SimulatedSurfaces::name(WheelSurface kind) {
    switch (kind) {
    case WheelSurface::wheel:
        return "wheel";
    case WheelSurface::ghost:
        return "ghost";
    case WheelSurface::toast:
        return "toast";
    }
    return "?";
}

std::unique_ptr<FloatingSurface> SimulatedSurfaces::makePanel(WheelSurface kind,
                                                              const FloatingPanelConfig& config,
                                                              const Rect& frame) {
    auto& record = state_->panels[kind];
    record.config = config;
    record.frame = frame;
    record.visible = false;
    ++record.made;
    state_->log.push_back("make " + std::string(name(kind)) + " " + simlog::rect(frame) +
                          " level=" + std::to_string(config.level) +
                          " mouse=" + (config.ignoresMouseEvents ? "0" : "1"));
    return std::make_unique<Panel>(state_, kind);
}

std::unique_ptr<StudioSurface> SimulatedSurfaces::makeStudioWindow() {
    ++state_->studiosMade;
    state_->log.push_back("studio make");
    return std::make_unique<Studio>(state_);
}

std::vector<std::string> SimulatedSurfaces::log(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& e : state_->log)
        if (std::string_view(e).starts_with(prefix)) out.push_back(e);
    return out;
}

const SimulatedSurfaces::PanelRecord* SimulatedSurfaces::panel(WheelSurface kind) const {
    auto it = state_->panels.find(kind);
    return it == state_->panels.end() ? nullptr : &it->second;
}

void SimulatedSurfaces::closeStudio() {
    state_->studioVisible = false;
    state_->log.push_back("studio closed");
}

} // namespace vantory
