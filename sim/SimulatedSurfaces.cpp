/*
 * Wraps each simulated floating panel so that placement and ordering calls are forwarded, then
 * logged under the surface's name, in the same log as the Studio's entries. The factory, its
 * panels and the Studio window share one State, which outlives the factory while a panel or window
 * remains. Callbacks given to onceShown go to the inner panel or, while shows are held, into State
 * until showHeld runs them.
 */
#include "sim/SimulatedSurfaces.h"

#include "sim/SimFormat.h"

namespace vantory {

namespace {

// A simulated floating panel that logs under the name of the surface it shows.
class NamedPanel final : public FloatingPanel {
public:
    NamedPanel(std::shared_ptr<SimulatedSurfaces::State> state, WheelSurface kind,
               std::unique_ptr<FloatingPanel> inner)
        : state_(std::move(state)), kind_(kind), inner_(std::move(inner)) {}
    ~NamedPanel() override {
        if (state_->latest[kind_] == this) state_->latest.erase(kind_);
    }
    const FloatingPanelConfig& config() const override { return inner_->config(); }
    void setFrame(const Rect& frame, bool display) override {
        inner_->setFrame(frame, display);
        log(" frame " + simlog::rect(frame) + " redraw=" + (display ? "1" : "0"));
    }
    Rect frame() const override { return inner_->frame(); }
    void orderFrontRegardless() override {
        inner_->orderFrontRegardless();
        log(" front");
    }
    void orderOut() override {
        // With the held callback dropped, a later showHeld neither logs nor runs it for a panel
        // already ordered out.
        state_->heldShows.erase(kind_);
        inner_->orderOut();
        log(" out");
    }
    void onceShown(std::function<void()> shown) override {
        // Held callbacks are kept by surface, so a second one for the same surface replaces the
        // first. Turning the hold off does not release them; showHeld must still be called.
        if (state_->holdShows)
            state_->heldShows[kind_] = std::move(shown);
        else
            inner_->onceShown(std::move(shown));
    }
    bool isVisible() const override { return inner_->isVisible(); }
    void setIgnoresMouseEvents(bool ignores) override { inner_->setIgnoresMouseEvents(ignores); }
    void setLevel(PanelLevel level) override { inner_->setLevel(level); }

private:
    void log(const std::string& what) {
        state_->log.push_back(std::string(SimulatedSurfaces::name(kind_)) + what);
    }
    // Declared before inner_, so it is released after it: the simulated panels in State still
    // exist while the inner panel is destroyed.
    std::shared_ptr<SimulatedSurfaces::State> state_;
    WheelSurface kind_;
    std::unique_ptr<FloatingPanel> inner_;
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

std::unique_ptr<FloatingPanel> SimulatedSurfaces::makePanel(WheelSurface kind,
                                                            const FloatingPanelConfig& config,
                                                            const Rect& frame) {
    ++state_->made[kind];
    state_->log.push_back("make " + std::string(name(kind)) + " " + simlog::rect(frame) +
                          " level=" + std::to_string(static_cast<int>(config.level)) +
                          " mouse=" + (config.ignoresMouseEvents ? "0" : "1"));
    auto panel =
        std::make_unique<NamedPanel>(state_, kind, state_->panels.makePanel(frame, config));
    // A newer panel of the same kind takes this place even while an older one exists; made counts
    // both.
    state_->latest[kind] = panel.get();
    return panel;
}

std::unique_ptr<StudioSurface> SimulatedSurfaces::makeStudioWindow() {
    ++state_->studiosMade;
    state_->log.push_back("studio make");
    return std::make_unique<Studio>(state_);
}

std::optional<SimulatedSurfaces::PanelRecord> SimulatedSurfaces::panel(WheelSurface kind) const {
    const auto it = state_->latest.find(kind);
    if (it == state_->latest.end()) return std::nullopt;
    const FloatingPanel& p = *it->second;
    // The count is sure to exist, as makePanel raises it before recording the panel and nothing
    // removes it.
    return PanelRecord{p.config(), p.frame(), p.isVisible(), state_->made.at(kind)};
}

void SimulatedSurfaces::showHeld() {
    // Emptying the map first lets a callback call onceShown or orderOut, which change heldShows,
    // without disturbing the loop. Callbacks run in the order of the WheelSurface values, not the
    // order they were held.
    auto held = std::exchange(state_->heldShows, {});
    for (auto& [kind, shown] : held) {
        state_->log.push_back(std::string(name(kind)) + " shown");
        if (shown) shown();
    }
}

void SimulatedSurfaces::closeStudio() {
    state_->studioVisible = false;
    state_->log.push_back("studio closed");
}

} // namespace vantory
