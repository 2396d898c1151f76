#pragma once

// The overlay actions' desktop services in memory: panels that record the views they were
// given (on top of the simulated floating panels, which log every placement and ordering), a
// region capture, a save panel and a compositor switch that answer when the test says so, and
// a clipboard that keeps what was put on it.

#include "port/Compositing.h"
#include "port/HandlerList.h"
#include "port/Pasteboard.h"
#include "port/RegionCapture.h"
#include "port/SavePanel.h"
#include "port/Scheduler.h"
#include "port/TacticalPanels.h"
#include "sim/SimulatedFloatingPanels.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vantory {

class SimulatedTacticalPanels final : public TacticalPanels {
public:
    SimulatedTacticalPanels();
    ~SimulatedTacticalPanels() override;

    std::unique_ptr<FocusDimPanel> makeFocusDimPanel(const Rect& frame,
                                                     const FloatingPanelConfig& config,
                                                     FocusSpotlightContent content) override;
    std::unique_ptr<GlassPinPanel> makeGlassPinPanel(const Rect& frame,
                                                     const FloatingPanelConfig& config,
                                                     GlassPinCard card) override;

    // The panels as windows: configuration, frame, visibility and the call log.
    SimulatedFloatingPanels& floating() { return floating_; }
    const SimulatedFloatingPanels& floating() const { return floating_; }

    // The view a panel shows now, by panel id; nullopt for another kind of panel.
    std::optional<FocusSpotlightContent> focusDimContent(int panelID) const;
    std::optional<GlassPinCard> card(int panelID) const;
    // How many views the panel has been given, its first one included.
    int viewsGiven(int panelID) const;

    // What the panels show, shared with them.
    struct Views;

private:
    SimulatedFloatingPanels floating_;
    std::shared_ptr<Views> views_;
};

class SimulatedRegionCapture final : public RegionCapture {
public:
    explicit SimulatedRegionCapture(Scheduler& scheduler) : scheduler_(scheduler) {}
    void captureRegion(std::function<void(std::optional<CapturedImage>)> done) override;
    // Captures that wait for the user, oldest first.
    std::size_t pending() const { return pending_.size(); }
    // The user finishes the oldest capture (nullopt: cancels it); done runs on the main queue.
    void finish(std::optional<CapturedImage> image);

private:
    Scheduler& scheduler_;
    std::vector<std::function<void(std::optional<CapturedImage>)>> pending_;
};

class SimulatedPasteboard final : public Pasteboard {
public:
    std::shared_ptr<const std::vector<std::uint8_t>> image;
    int writes = 0;
    void setImage(std::shared_ptr<const std::vector<std::uint8_t>> png) override {
        image = std::move(png);
        ++writes;
    }
};

class SimulatedSavePanel final : public SavePanel {
public:
    explicit SimulatedSavePanel(Scheduler& scheduler) : scheduler_(scheduler) {}
    std::vector<SavePanelOptions> opened;
    void save(const SavePanelOptions& options,
              std::function<void(std::optional<std::filesystem::path>)> done) override;
    bool isOpen() const { return static_cast<bool>(pending_); }
    // The user answers (nullopt: cancels); done runs on the main queue.
    void answer(std::optional<std::filesystem::path> chosen);

private:
    Scheduler& scheduler_;
    std::function<void(std::optional<std::filesystem::path>)> pending_;
};

class SimulatedCompositing final : public Compositing {
public:
    bool available = true;
    bool isAvailable() override { return available; }
    Subscription observeAvailability(std::function<void()> changed) override {
        return observers_.add(std::move(changed));
    }
    // A compositing manager starts (true) or quits (false); observers hear of it at once.
    void setAvailable(bool now) {
        if (available == now) return;
        available = now;
        observers_.forEach([](const auto& f) { f(); });
    }

private:
    HandlerList<std::function<void()>> observers_;
};

} // namespace vantory
