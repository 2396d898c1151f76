// Glass Pin: a region of the screen the user draws floats as a glass card above the other
// windows, on every desktop, until it is closed. Each card can be faded in three steps, copied to
// the clipboard and saved as a PNG file. Pins live in memory only.

#include "app/TacticalActionsEngine.h"
#include "app/WindowEngine.h"
#include "core/TacticalOverlayRules.h"
#include "port/AtomicFile.h"

#include <algorithm>

namespace vantory {

namespace {

// Which of the two a copy toast shows depends on the card: the first is for the card made with the
// pin, the second for one rebuilt after an opacity change.
constexpr std::string_view createdCopySubtitle = "Glass Pin image ready to paste";
constexpr std::string_view refreshedCopySubtitle = "Glass Pin ready to paste";

FloatingPanelConfig pinPanelConfig() {
    FloatingPanelConfig config;
    config.level = PanelLevel::floating;
    config.collectionBehavior =
        PanelCollection::canJoinAllSpaces | PanelCollection::fullScreenAuxiliary;
    config.resizable = true;
    config.floatingPanel = true;
    config.hasShadow = true;
    config.movableByWindowBackground = true;
    config.blursBehind = true;
    return config;
}

} // namespace

void TacticalActionsEngine::startGlassPin() {
    // The answer comes through a callback, so the engine is held weakly: a pending capture does
    // not keep alive_ going, and this is touched only after the lock succeeds.
    overlays_.regionCapture.captureRegion(
        [alive = std::weak_ptr<int>(alive_), this](std::optional<CapturedImage> image) {
            // Cancelled, failed, or the engine is gone: nothing is shown.
            if (!image || !image->png || !alive.lock()) return;
            createPin(std::move(*image), glasspin::title);
        });
}

void TacticalActionsEngine::createPin(CapturedImage image, std::string_view title) {
    GlassPinItem pin{Uuid::random(), image.png, std::string(title), glasspin::initialOpacity,
                     services_.scheduler.wallNow()};
    // The pin enters the store before its panel exists. The same id then keys both the store's
    // list and pinPanels_, which is how later opacity changes and closing find the two halves.
    store.updatePins([&](std::vector<GlassPinItem>& pins) { pins.push_back(pin); });
    const auto screen = windowEngine.screenUnderMouse();
    // With no screen under the pointer, the captured image is placed as if the display had a scale
    // of 1.
    const Rect frame = glasspin::panelFrame(image.size, overlays_.screens.pointerLocation(),
                                            screen ? screen->backingScaleFactor : 1);
    auto panel =
        overlays_.panels.makeGlassPinPanel(frame, pinPanelConfig(), pinCard(pin, PinView::created));
    panel->window().orderFrontRegardless();
    pinPanels_[pin.id] = std::move(panel);
    hapticTick();
    toast("Glass Pin Floating", "Drag anywhere \xC2\xB7 Hover for copy or opacity", "pin.fill",
          "#38BDF8");
}

// Builds a card whose callbacks outlive the pin reference passed in, so they capture the id or
// copies instead. Opacity and close go by id and act on whatever the store holds at that moment;
// copy and save carry the shared image with them.
GlassPinCard TacticalActionsEngine::pinCard(const GlassPinItem& pin, PinView view) {
    const std::weak_ptr<int> alive = alive_;
    const auto id = pin.id;
    const auto subtitle = view == PinView::created ? createdCopySubtitle : refreshedCopySubtitle;
    GlassPinCard card;
    card.image = pin.image;
    card.opacity = pin.opacity;
    card.onOpacityChange = [alive, this, id](double opacity) {
        if (alive.lock()) setPinOpacity(id, opacity);
    };
    // The image reaches the clipboard even when the engine is gone; the toast belongs to it.
    card.onCopy = [alive, this, pin, subtitle, &pasteboard = overlays_.pasteboard] {
        if (alive.lock())
            copyPin(pin, subtitle);
        else
            pasteboard.setImage(pin.image);
    };
    card.onSave = [alive, this, image = pin.image] {
        if (alive.lock()) savePinAsPNG(image);
    };
    card.onClose = [alive, this, id] {
        if (alive.lock()) closePin(id);
    };
    card.forcesControlsVisible = false;
    return card;
}

// Changes the stored pin first and then redraws its card from the store, so the two agree. An id
// that is no longer listed returns before updatePins is called.
void TacticalActionsEngine::setPinOpacity(const Uuid& id, double opacity) {
    const auto& pins = store.pins();
    auto it = std::find_if(pins.begin(), pins.end(), [&](const auto& p) { return p.id == id; });
    if (it == pins.end()) return;
    // The list is read-only here, so the position is carried into the update: a match on the third
    // pin gives index 2. It holds only while nothing adds or removes pins between the search and
    // the update.
    const auto index = static_cast<std::size_t>(it - pins.begin());
    store.updatePins([&](std::vector<GlassPinItem>& all) { all[index].opacity = opacity; });
    refreshPinView(id);
}

void TacticalActionsEngine::refreshPinView(const Uuid& id) {
    auto panel = pinPanels_.find(id);
    if (panel == pinPanels_.end()) return;
    const auto& pins = store.pins();
    auto it = std::find_if(pins.begin(), pins.end(), [&](const auto& p) { return p.id == id; });
    if (it == pins.end()) return;
    // The whole card is replaced, callbacks included, which is also what switches its copy
    // subtitle to the refreshed wording.
    panel->second->setCard(pinCard(*it, PinView::refreshed));
}

void TacticalActionsEngine::copyPin(const GlassPinItem& pin, std::string_view subtitle) {
    overlays_.pasteboard.setImage(pin.image);
    toast("Copied to Clipboard", std::string(subtitle), "doc.on.clipboard.fill", "#38BDF8");
}

void TacticalActionsEngine::savePinAsPNG(std::shared_ptr<const std::vector<std::uint8_t>> png) {
    // Without image bytes no save dialog is opened at all.
    if (!png || png->empty()) return;
    // Neither this callback nor the write captures the engine, so a save goes on after the pin is
    // closed or the engine is gone. The shared pointer keeps the bytes; the scheduler is held by
    // reference and must still exist when the dialog answers.
    overlays_.savePanel.save(
        {"Pivora-Pin.png", {"png"}}, [&scheduler = services_.scheduler, png = std::move(png)](
                                         std::optional<std::filesystem::path> chosen) {
            if (!chosen) return;
            // Written whole or not at all; a failed write is not reported.
            runInBackground(
                scheduler,
                [png, path = std::move(*chosen)] {
                    // The string_view only points into the vector, which the captured png keeps
                    // alive for the length of the write. Mode 0644 lets other users read the
                    // picture but not change it.
                    return writeFileAtomically(
                        path,
                        std::string_view(reinterpret_cast<const char*>(png->data()), png->size()),
                        0644);
                },
                [](std::error_code) {});
        });
}

void TacticalActionsEngine::closePin(const Uuid& id) {
    if (auto panel = pinPanels_.find(id); panel != pinPanels_.end()) {
        // Taken out of the map before it is hidden, so a lookup of this id during orderOut finds
        // no panel and refreshPinView does nothing.
        auto closing = std::move(panel->second);
        pinPanels_.erase(panel);
        closing->window().orderOut();
    }
    // Runs even when no panel was found, so a pin listed without one is removed as well.
    store.updatePins([&](std::vector<GlassPinItem>& pins) {
        std::erase_if(pins, [&](const auto& p) { return p.id == id; });
    });
}

} // namespace vantory
