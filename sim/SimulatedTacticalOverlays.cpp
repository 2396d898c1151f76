/*
 * Keeps the views given to overlay panels in a shared table keyed by panel id, while the windows
 * themselves come from the simulated floating panels. A panel writes its first view when
 * constructed and later ones through its setter; the factory reads them back by id and type. The
 * region capture and the save panel hold callbacks until the test answers, then post them to the
 * scheduler.
 */
#include "sim/SimulatedTacticalOverlays.h"

#include <utility>
#include <variant>

namespace vantory {

// Owned jointly by the factory and its panels, so a panel can still record a view after the
// factory is gone. Nothing removes an entry, so a destroyed panel's last view and count remain
// readable.
struct SimulatedTacticalPanels::Views {
    std::map<int, std::variant<FocusSpotlightContent, GlassPinCard>> current;
    std::map<int, int> given;
};

namespace {

template <typename Base, typename View> class SimPanel : public Base {
public:
    SimPanel(std::unique_ptr<FloatingPanel> window, int id,
             std::shared_ptr<SimulatedTacticalPanels::Views> views, View first)
        : window_(std::move(window)), id_(id), views_(std::move(views)) {
        // Going through show counts the first view: a panel made and then given two more has a
        // count of 3.
        show(std::move(first));
    }
    FloatingPanel& window() override { return *window_; }

protected:
    void show(View view) {
        views_->current[id_] = std::move(view);
        ++views_->given[id_];
    }

    std::unique_ptr<FloatingPanel> window_;
    int id_;
    std::shared_ptr<SimulatedTacticalPanels::Views> views_;
};

struct SimFocusDimPanel final : SimPanel<FocusDimPanel, FocusSpotlightContent> {
    using SimPanel::SimPanel;
    void setContent(FocusSpotlightContent content) override { show(std::move(content)); }
};

struct SimGlassPinPanel final : SimPanel<GlassPinPanel, GlassPinCard> {
    using SimPanel::SimPanel;
    void setCard(GlassPinCard card) override { show(std::move(card)); }
};

template <typename Panel, typename View>
std::unique_ptr<Panel> makeSimPanel(SimulatedFloatingPanels& floating,
                                    std::shared_ptr<SimulatedTacticalPanels::Views> views,
                                    const Rect& frame, const FloatingPanelConfig& config,
                                    View first) {
    auto window = floating.makePanel(frame, config);
    // The id is read from the last record, so this relies on makePanel having appended the new
    // panel; no other may be made in between.
    const int id = floating.panels().back().id;
    return std::make_unique<Panel>(std::move(window), id, std::move(views), std::move(first));
}

template <typename View>
std::optional<View> viewOf(const SimulatedTacticalPanels::Views& views, int panelID) {
    auto it = views.current.find(panelID);
    if (it == views.current.end()) return std::nullopt;
    // For an id that belongs to the other kind of panel, get_if gives null and the answer is
    // nullopt; std::get would throw.
    if (auto* view = std::get_if<View>(&it->second)) return *view;
    return std::nullopt;
}

} // namespace

SimulatedTacticalPanels::SimulatedTacticalPanels() : views_(std::make_shared<Views>()) {}
SimulatedTacticalPanels::~SimulatedTacticalPanels() = default;

std::unique_ptr<FocusDimPanel>
SimulatedTacticalPanels::makeFocusDimPanel(const Rect& frame, const FloatingPanelConfig& config,
                                           FocusSpotlightContent content) {
    return makeSimPanel<SimFocusDimPanel>(floating_, views_, frame, config, std::move(content));
}

std::unique_ptr<GlassPinPanel>
SimulatedTacticalPanels::makeGlassPinPanel(const Rect& frame, const FloatingPanelConfig& config,
                                           GlassPinCard card) {
    return makeSimPanel<SimGlassPinPanel>(floating_, views_, frame, config, std::move(card));
}

std::optional<FocusSpotlightContent> SimulatedTacticalPanels::focusDimContent(int panelID) const {
    return viewOf<FocusSpotlightContent>(*views_, panelID);
}

std::optional<GlassPinCard> SimulatedTacticalPanels::card(int panelID) const {
    return viewOf<GlassPinCard>(*views_, panelID);
}

int SimulatedTacticalPanels::viewsGiven(int panelID) const {
    auto it = views_->given.find(panelID);
    return it == views_->given.end() ? 0 : it->second;
}

void SimulatedRegionCapture::captureRegion(std::function<void(std::optional<CapturedImage>)> done) {
    pending_.push_back(std::move(done));
}

void SimulatedRegionCapture::finish(std::optional<CapturedImage> image) {
    if (pending_.empty()) return;
    auto done = std::move(pending_.front());
    // Each finish answers one capture: with two waiting, the first call leaves pending at 1.
    pending_.erase(pending_.begin());
    scheduler_.post([done = std::move(done), image = std::move(image)] { done(image); });
}

void SimulatedSavePanel::save(const SavePanelOptions& options,
                              std::function<void(std::optional<std::filesystem::path>)> done) {
    opened.push_back(options);
    // Unlike captures, saves do not queue: a second save before an answer replaces the first
    // callback.
    pending_ = std::move(done);
}

void SimulatedSavePanel::answer(std::optional<std::filesystem::path> chosen) {
    auto done = std::move(pending_);
    pending_ = nullptr;
    if (done)
        scheduler_.post([done = std::move(done), chosen = std::move(chosen)] { done(chosen); });
}

} // namespace vantory
