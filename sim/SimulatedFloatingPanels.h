#pragma once

// Floating panels in memory: every panel the program makes is recorded with its configuration,
// frame, level, visibility and place in the stacking order, and every call is logged:
//   make panel1 level=1000 collection=265 (0,0,560,610) [mouse=ignored]
//   setFrame panel1 (10,20,560,610) display=0      orderFront panel1      orderOut panel1
//   ignoresMouse panel1 1                           level panel1 25
// Panels never take the keyboard focus: showing one leaves `focusedPanel()` empty, as on the
// real desktop, where they are non-activating.

#include "port/FloatingPanel.h"

#include <optional>
#include <string>
#include <vector>

namespace vantory {

struct SimPanelRecord {
    int id = 0;
    FloatingPanelConfig config{};
    Rect frame{};
    bool visible = false;
    bool destroyed = false;
    int frameChanges = 0;
    int framesWithoutDisplay = 0;
};

class SimulatedFloatingPanels final : public FloatingPanels {
public:
    SimulatedFloatingPanels();
    ~SimulatedFloatingPanels() override;

    std::unique_ptr<FloatingPanel> makePanel(const Rect& frame,
                                             const FloatingPanelConfig& config) override;

    // Every panel ever made, in the order made (destroyed ones are marked).
    std::vector<SimPanelRecord> panels() const;
    std::optional<SimPanelRecord> panel(int id) const;
    // Visible panels from the bottom to the top: by level, then by the order they were brought
    // to the front.
    std::vector<int> stack() const;
    // Never set: no floating panel takes the focus.
    std::optional<int> focusedPanel() const { return std::nullopt; }

    const std::vector<std::string>& log() const;
    void clearLog();

private:
    struct State;
    class Panel;
    std::shared_ptr<State> state_;
};

} // namespace vantory
