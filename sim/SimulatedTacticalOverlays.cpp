#include "sim/SimulatedTacticalOverlays.h"

#include <utility>
#include <variant>

namespace vantory {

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

} // namespace

SimulatedTacticalPanels::SimulatedTacticalPanels() : views_(std::make_shared<Views>()) {}
SimulatedTacticalPanels::~SimulatedTacticalPanels() = default;

std::unique_ptr<FocusDimPanel>
SimulatedTacticalPanels::makeFocusDimPanel(const Rect& frame, const FloatingPanelConfig& config,
                                           FocusSpotlightContent content) {
    struct Panel final : SimPanel<FocusDimPanel, FocusSpotlightContent> {
        using SimPanel::SimPanel;
        void setContent(FocusSpotlightContent content) override { show(std::move(content)); }
    };
    auto window = floating_.makePanel(frame, config);
    const int id = floating_.panels().back().id;
    return std::make_unique<Panel>(std::move(window), id, views_, std::move(content));
}

std::unique_ptr<GlassPinPanel>
SimulatedTacticalPanels::makeGlassPinPanel(const Rect& frame, const FloatingPanelConfig& config,
                                           GlassPinCard card) {
    struct Panel final : SimPanel<GlassPinPanel, GlassPinCard> {
        using SimPanel::SimPanel;
        void setCard(GlassPinCard card) override { show(std::move(card)); }
    };
    auto window = floating_.makePanel(frame, config);
    const int id = floating_.panels().back().id;
    return std::make_unique<Panel>(std::move(window), id, views_, std::move(card));
}

std::optional<FocusSpotlightContent> SimulatedTacticalPanels::focusDimContent(int panelID) const {
    auto it = views_->current.find(panelID);
    if (it == views_->current.end()) return std::nullopt;
    if (auto* content = std::get_if<FocusSpotlightContent>(&it->second)) return *content;
    return std::nullopt;
}

std::optional<GlassPinCard> SimulatedTacticalPanels::card(int panelID) const {
    auto it = views_->current.find(panelID);
    if (it == views_->current.end()) return std::nullopt;
    if (auto* card = std::get_if<GlassPinCard>(&it->second)) return *card;
    return std::nullopt;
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
    pending_.erase(pending_.begin());
    scheduler_.post([done = std::move(done), image = std::move(image)] { done(image); });
}

void SimulatedSavePanel::save(const SavePanelOptions& options,
                              std::function<void(std::optional<std::filesystem::path>)> done) {
    opened.push_back(options);
    pending_ = std::move(done);
}

void SimulatedSavePanel::answer(std::optional<std::filesystem::path> chosen) {
    auto done = std::move(pending_);
    pending_ = nullptr;
    if (done)
        scheduler_.post([done = std::move(done), chosen = std::move(chosen)] { done(chosen); });
}

} // namespace vantory
