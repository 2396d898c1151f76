/*
 * Records what the program does with its floating panels in one State, shared by the factory and
 * the panels it makes. A panel holds only that pointer and its id; its calls change its record and
 * add a log line. Records outlive their panels, so tests can still inspect destroyed ones, while
 * the separate list of fronted ids holds just the visible panels and is what stack() sorts.
 */
#include "sim/SimulatedFloatingPanels.h"

#include <algorithm>
#include <cstdio>

namespace vantory {

namespace {
std::string rectText(const Rect& r) {
    // %g keeps six significant digits and drops trailing zeros, so 560.0 is logged as 560 and 0.5
    // as 0.5.
    char buf[128];
    std::snprintf(buf, sizeof buf, "(%g,%g,%g,%g)", r.x, r.y, r.width, r.height);
    return buf;
}
std::string name(int id) {
    return "panel" + std::to_string(id);
}
} // namespace

struct SimulatedFloatingPanels::State {
    std::vector<SimPanelRecord> records;
    // Ids in the order they were last brought to the front.
    std::vector<int> fronted;
    std::vector<std::string> log;

    // Ids start at 1, so panel 1 is at index 0. This relies on records never being erased or
    // reordered, and the id is not checked here. The reference may dangle once makePanel grows the
    // vector, so look the record up again for each use.
    SimPanelRecord& record(int id) { return records[static_cast<std::size_t>(id - 1)]; }
};

class SimulatedFloatingPanels::Panel final : public FloatingPanel {
public:
    Panel(std::shared_ptr<State> state, int id) : state_(std::move(state)), id_(id) {}
    ~Panel() override {
        auto& r = state_->record(id_);
        r.visible = false;
        r.destroyed = true;
        // Without this, stack() would go on listing a panel that no longer exists.
        std::erase(state_->fronted, id_);
        state_->log.push_back("destroy " + name(id_));
    }

    const FloatingPanelConfig& config() const override { return state_->record(id_).config; }
    void setFrame(const Rect& frame, bool display) override {
        auto& r = state_->record(id_);
        r.frame = frame;
        ++r.frameChanges;
        if (!display) ++r.framesWithoutDisplay;
        state_->log.push_back("setFrame " + name(id_) + " " + rectText(frame) +
                              " display=" + (display ? "1" : "0"));
    }
    Rect frame() const override { return state_->record(id_).frame; }
    void orderFrontRegardless() override {
        state_->record(id_).visible = true;
        // Erasing first keeps each id in the list once: with [1, 2], fronting 1 gives [2, 1].
        std::erase(state_->fronted, id_);
        state_->fronted.push_back(id_);
        state_->log.push_back("orderFront " + name(id_));
    }
    void orderOut() override {
        state_->record(id_).visible = false;
        std::erase(state_->fronted, id_);
        state_->log.push_back("orderOut " + name(id_));
    }
    bool isVisible() const override { return state_->record(id_).visible; }
    void setIgnoresMouseEvents(bool ignores) override {
        state_->record(id_).config.ignoresMouseEvents = ignores;
        state_->log.push_back("ignoresMouse " + name(id_) + (ignores ? " 1" : " 0"));
    }
    void setLevel(PanelLevel level) override {
        // The place in the fronted list stays as it is; stack() reads the level when asked, so the
        // change takes effect there at once.
        state_->record(id_).config.level = level;
        state_->log.push_back("level " + name(id_) + " " + std::to_string(static_cast<int>(level)));
    }

private:
    std::shared_ptr<State> state_;
    int id_;
};

SimulatedFloatingPanels::SimulatedFloatingPanels() : state_(std::make_shared<State>()) {}
SimulatedFloatingPanels::~SimulatedFloatingPanels() = default;

std::unique_ptr<FloatingPanel>
SimulatedFloatingPanels::makePanel(const Rect& frame, const FloatingPanelConfig& config) {
    // Since records are kept after destruction, the size only grows and no id is used twice.
    int id = static_cast<int>(state_->records.size()) + 1;
    // The panel starts hidden and outside the fronted list until orderFrontRegardless is called.
    state_->records.push_back({id, config, frame});
    state_->log.push_back("make " + name(id) +
                          " level=" + std::to_string(static_cast<int>(config.level)) +
                          " collection=" + std::to_string(config.collectionBehavior) + " " +
                          rectText(frame) + (config.ignoresMouseEvents ? " mouse=ignored" : ""));
    return std::make_unique<Panel>(state_, id);
}

std::vector<SimPanelRecord> SimulatedFloatingPanels::panels() const {
    return state_->records;
}

std::optional<SimPanelRecord> SimulatedFloatingPanels::panel(int id) const {
    // The range check is needed because record() indexes without one.
    if (id < 1 || id > static_cast<int>(state_->records.size())) return std::nullopt;
    return state_->record(id);
}

std::vector<int> SimulatedFloatingPanels::stack() const {
    std::vector<int> ids = state_->fronted;
    // The sort must be stable so that panels of equal level keep their fronting order. If 1, 2 and
    // 3 were fronted in turn with levels 5, 3 and 5, the result is [2, 1, 3], with 3 on top.
    std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) {
        return static_cast<int>(state_->record(a).config.level) <
               static_cast<int>(state_->record(b).config.level);
    });
    return ids;
}

const std::vector<std::string>& SimulatedFloatingPanels::log() const {
    return state_->log;
}
void SimulatedFloatingPanels::clearLog() {
    state_->log.clear();
}

} // namespace vantory
