// Glass Pin on the simulated desktop: the capture's outcomes, the card's panel and the
// bookkeeping of pins and panels through the card's handlers.

#include "core/TacticalOverlayRules.h"
#include "tests/app/TacticalTestSupport.h"

#include <fstream>
#include <iterator>

using namespace vantory;
using namespace vantory::testing;

namespace {

// Copies the text into a shared, read-only buffer. The tests compare these bytes and never decode
// them, so any text can stand for a PNG.
std::shared_ptr<const std::vector<std::uint8_t>> bytes(std::string_view text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// Drives captures by hand on a single simulated screen. The pointer sits at its exact centre, so
// the expected frames are the same whichever way the vertical axis runs.
class GlassPinTest : public TacticalTest {
protected:
    void SetUp() override {
        TacticalTest::SetUp();
        desktop.addScreen({{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1});
        desktop.setPointerLocation({700, 450});
        // Counts store notifications for the pin list, which lets tests tell one write from
        // several, or from none.
        QObject::connect(store.get(), &VantoryStore::changed, [this](int property) {
            if (property == static_cast<int>(VantoryStore::Property::pins)) ++pinWrites;
        });
    }

    // Starts a capture and lets the user finish it with that image.
    void capture(std::optional<CapturedImage> image) {
        engine->startGlassPin();
        // A failed ASSERT leaves only this helper and not the calling test, so later checks may
        // fail as a consequence.
        ASSERT_EQ(regionCapture.pending(), 1u);
        regionCapture.finish(std::move(image));
        scheduler.runUntilIdle();
    }
    CapturedImage image(Size size, std::string_view data = "png") { return {bytes(data), size}; }
    // Panels are indexed in creation order and destroyed ones stay listed, so an index remains
    // valid after a close. A missing index throws.
    SimPanelRecord panel(std::size_t i = 0) const { return panels.floating().panels().at(i); }
    // Returns a copy of the card last given to the panel. Handlers on a kept copy can still be
    // called after the card is rebuilt or the engine is gone.
    GlassPinCard card(std::size_t i = 0) const { return *panels.card(panel(i).id); }

    int pinWrites = 0;
};

TEST_F(GlassPinTest, ACaptureFloatsAsACardCentredOnThePointer) {
    capture(image({4000, 3000}, "pixels"));

    ASSERT_EQ(store->pins().size(), 1u);
    const auto& pin = store->pins().front();
    EXPECT_EQ(pin.title, "Glass Pin");
    EXPECT_EQ(pin.opacity, 0.96);
    EXPECT_EQ(*pin.image, *bytes("pixels"));
    EXPECT_EQ(pin.createdAt, scheduler.wallNow());

    // The 4000 by 3000 image is scaled to 420 by 315, keeping its 4:3 shape. Centring on the
    // pointer at (700, 450) gives 700 - 210 = 490 and 450 - 157.5 = 292.5.
    EXPECT_EQ(panel().frame, Rect(490, 292.5, 420, 315));
    EXPECT_TRUE(panel().visible);
    EXPECT_EQ(panel().config.level, PanelLevel::floating);
    EXPECT_EQ(panel().config.collectionBehavior, 257u);
    EXPECT_TRUE(panel().config.resizable);
    EXPECT_TRUE(panel().config.floatingPanel);
    EXPECT_TRUE(panel().config.hasShadow);
    EXPECT_TRUE(panel().config.movableByWindowBackground);
    EXPECT_FALSE(panel().config.ignoresMouseEvents);
    // A new card must not take the keyboard focus from the window in use.
    EXPECT_EQ(panels.floating().focusedPanel(), std::nullopt);
    EXPECT_EQ(card().image, pin.image);
    EXPECT_EQ(card().opacity, 0.96);
    EXPECT_FALSE(card().forcesControlsVisible);

    EXPECT_EQ(engine->pinPanelCount(), 1u);
    EXPECT_EQ(haptics(), 1u);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(texts(toasts[0]),
              (std::vector<std::string>{"Glass Pin Floating",
                                        "Drag anywhere \xC2\xB7 Hover for copy or opacity",
                                        "pin.fill", "#38BDF8"}));
}

TEST_F(GlassPinTest, ACancelledOrFailedCaptureShowsNothing) {
    capture(std::nullopt);
    // A capture can also end with a size but no image data, which has to be treated like a cancel.
    capture(CapturedImage{nullptr, {100, 100}});
    EXPECT_TRUE(store->pins().empty());
    EXPECT_TRUE(panels.floating().panels().empty());
    EXPECT_EQ(haptics(), 0u);
    EXPECT_TRUE(toasts.empty());
}

TEST_F(GlassPinTest, ACaptureEndingAfterTheEngineIsGoneIsDropped) {
    engine->startGlassPin();
    // The capture is still pending here, so its completion runs later without an engine and must
    // not touch it.
    engine.reset();
    regionCapture.finish(image({100, 100}));
    scheduler.runUntilIdle();
    EXPECT_TRUE(store->pins().empty());
    EXPECT_TRUE(panels.floating().panels().empty());
}

TEST_F(GlassPinTest, CyclingTheOpacityRewritesThePinAndRebuildsOnlyTheCard) {
    capture(image({100, 50}));
    // A small image gets a frame larger than itself, and the 2:1 shape is not kept: 180 by 120
    // around the pointer gives 700 - 90 = 610 and 450 - 60 = 390.
    EXPECT_EQ(panel().frame, Rect(610, 390, 180, 120));
    const auto id = store->pins().front().id;
    panels.floating().clearLog();
    const int writesBefore = pinWrites;

    // From the initial 0.96 the cycle steps down twice and then wraps round to the start.
    for (double expected : {0.72, 0.42, 0.96}) {
        // The card is fetched anew each round, because an older copy would still hold the opacity
        // it was built with.
        card().onOpacityChange(glasspin::nextOpacity(card().opacity));
        EXPECT_EQ(store->pins().front().opacity, expected);
        EXPECT_EQ(card().opacity, expected);
    }
    EXPECT_EQ(pinWrites, writesBefore + 3);
    // One view from the creation and one for each of the three changes. The empty log below shows
    // that the panel itself was left alone.
    EXPECT_EQ(panels.viewsGiven(panel().id), 4);
    EXPECT_TRUE(panels.floating().log().empty());

    // An id no longer stored changes nothing.
    engine->setPinOpacity(Uuid::random(), 0.42);
    EXPECT_EQ(pinWrites, writesBefore + 3);
    EXPECT_EQ(store->pins().front().id, id);
}

TEST_F(GlassPinTest, CopyPutsTheImageOnTheClipboardWithTheCardsSubtitle) {
    capture(image({300, 200}, "first"));
    // Keeps the card as first built, to compare with the one rebuilt after the opacity change.
    const auto fresh = card();
    fresh.onCopy();
    card().onOpacityChange(0.72);
    card().onCopy();
    // The card built at creation keeps its own subtitle.
    fresh.onCopy();

    EXPECT_EQ(*pasteboard.image, *bytes("first"));
    EXPECT_EQ(pasteboard.writes, 3);
    // The capture's own toast comes first, so the three copies are at indexes 1 to 3.
    ASSERT_EQ(toasts.size(), 4u);
    EXPECT_EQ(texts(toasts[1]),
              (std::vector<std::string>{"Copied to Clipboard", "Glass Pin image ready to paste",
                                        "doc.on.clipboard.fill", "#38BDF8"}));
    EXPECT_EQ(toasts[2].subtitle, "Glass Pin ready to paste");
    EXPECT_EQ(toasts[3].subtitle, "Glass Pin image ready to paste");
    // The single haptic belongs to the capture; copying gives none.
    EXPECT_EQ(haptics(), 1u);

    // With the engine gone only the clipboard is written.
    const auto orphan = card();
    engine.reset();
    // Emptied first, so that the image found below can only come from the orphaned card.
    pasteboard.image.reset();
    orphan.onCopy();
    orphan.onOpacityChange(0.42);
    orphan.onSave();
    orphan.onClose();
    EXPECT_EQ(*pasteboard.image, *bytes("first"));
    EXPECT_EQ(toasts.size(), 4u);
    EXPECT_TRUE(savePanel.opened.empty());
}

TEST_F(GlassPinTest, SaveAsksForANameAndWritesThePngWhole) {
    capture(image({300, 200}, "png bytes"));
    const auto target = root / "Pivora-Pin.png";
    { std::ofstream(target) << "older"; }

    card().onSave();
    ASSERT_EQ(savePanel.opened.size(), 1u);
    EXPECT_EQ(savePanel.opened[0], (SavePanelOptions{"Pivora-Pin.png", {"png"}}));
    // No chosen path means a cancel, and the older file must keep its content.
    savePanel.answer(std::nullopt);
    scheduler.runUntilIdle();
    std::ifstream kept(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "older");

    card().onSave();
    savePanel.answer(target);
    scheduler.runUntilIdle();
    std::ifstream written(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "png bytes");
    // Only the capture's toast is there, as a successful save shows none.
    EXPECT_EQ(toasts.size(), 1u);
}

TEST_F(GlassPinTest, PinsAreIndependentAndCloseOneByOne) {
    capture(image({300, 200}, "a"));
    capture(image({300, 200}, "b"));
    ASSERT_EQ(store->pins().size(), 2u);
    // Copied by value, because closing the first pin changes the list it is read from.
    const auto second = store->pins()[1].id;

    card(0).onClose();
    EXPECT_TRUE(panel(0).destroyed);
    EXPECT_TRUE(panel(1).visible);
    ASSERT_EQ(store->pins().size(), 1u);
    EXPECT_EQ(store->pins().front().id, second);
    EXPECT_EQ(engine->pinPanelCount(), 1u);

    // A pin without a panel still leaves the list; every close is one write.
    GlassPinItem stray{Uuid::random(), bytes("c"), "Glass Pin", 0.96, {}};
    // Added straight to the store, so the engine has no panel for this pin.
    store->updatePins([&](auto& pins) { pins.push_back(stray); });
    const int before = pinWrites;
    engine->closePin(stray.id);
    engine->closePin(stray.id);
    // The second close finds no such pin and still counts as a write, unlike an opacity change for
    // an unknown id, which writes nothing.
    EXPECT_EQ(pinWrites, before + 2);
    EXPECT_EQ(store->pins().size(), 1u);
    EXPECT_EQ(engine->pinPanelCount(), 1u);

    // Stopping the engine leaves the pins open.
    engine->stop();
    EXPECT_TRUE(panel(1).visible);
}

} // namespace
