/*
 * Renders the panel's view offscreen over a store on a simulated desktop, and checks its layout,
 * its pixels and the requests that clicks make. The fixture gives each test a new store in a
 * temporary folder. Tests build a view over it, look up the rectangles the view reports for its
 * rows, tiles and buttons, and then sample pixels or send mouse events there. Some set the store
 * up before making the view; others keep one view and change the store under it.
 */
#include "ui/MenuBarPanelView.h"

#include "ui/AppIconCache.h"
#include "ui/KitUnits.h"

#include "app/VantoryStore.h"
#include "port/ManualScheduler.h"
#include "sim/SimulatedDesktop.h"
#include "tests/kit/KitTestSupport.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace vantory;
namespace fs = std::filesystem;

namespace {

// One QApplication for the program, made before any test; the views render offscreen.
[[maybe_unused]] auto* const environment = [] {
    // The final 0 keeps a platform already set in the environment. This initializer runs before
    // main, so the setting is in place when the environment makes the application.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return ::testing::AddGlobalTestEnvironment(new kittest::KitEnvironment);
}();

// Holds the store, the simulated desktop under it and the recorded requests. Each test gets its
// own instance, so nothing carries over from one to the next.
class MenuBarPanelViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's name over the X's, so the pattern must be a writable array.
        char pattern[] = "/tmp/vantory-panel-XXXXXX";
        root = mkdtemp(pattern);
        store = std::make_unique<VantoryStore>(
            VantoryStoreEnvironment{scheduler, desktop, desktop, root, {}});
        // With the permission granted and the event tap active the Linux panel shows no notices.
        // Tests of the notices switch one of these off again.
        store->setAccessibilityGranted(true);
        store->setEventTapActive(true);
        store->setGroups(groups(3));
        // The requests are only recorded, in order: a group by its name, Focus Dim by a fixed
        // word.
        actions.applyGroup = [this](const WorkspaceGroup& g) { applied.push_back(g.name); };
        actions.toggleFocusDim = [this] { applied.push_back("toggleFocusDim"); };
    }
    void TearDown() override {
        // The store goes first, while the folder it was given still exists.
        store.reset();
        fs::remove_all(root);
    }

    static WorkspaceGroup group(std::string name, std::vector<NormalizedRect> rects,
                                std::vector<std::string> apps) {
        // The rectangles and app names run in parallel: apps needs at least as many entries as
        // rects, as apps[i] is read unchecked. Rectangles are fractions of the screen, so widths
        // of 0.58 and 0.42 fill it side by side.
        WorkspaceGroup g{Uuid::random(), std::move(name), "", "square", "#38BDF8", {}, false, 8, 8};
        for (std::size_t i = 0; i < rects.size(); ++i)
            g.slots.push_back({Uuid::random(), "org.example." + apps[i], apps[i], std::nullopt,
                               rects[i], 360, 260, std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt});
        return g;
    }
    static std::vector<WorkspaceGroup> groups(int count) {
        // There are seven names, so count may be at most 7. Even positions get three slots and odd
        // ones two, which gives the rows different layouts to draw.
        const char* names[] = {"Deep Work", "Review", "Meeting", "Research",
                               "Writing",   "Design", "Ops"};
        std::vector<WorkspaceGroup> out;
        for (int i = 0; i < count; ++i)
            out.push_back(
                i % 2 == 0
                    ? group(names[i],
                            {{0, 0, 0.58, 1}, {0.58, 0, 0.42, 0.5}, {0.58, 0.5, 0.42, 0.5}},
                            {"Code", "Terminal", "Firefox"})
                    : group(names[i], {{0, 0, 0.5, 1}, {0.5, 0, 0.5, 1}}, {"Mail", "Calendar"}));
        return out;
    }

    std::unique_ptr<MenuBarPanelView> makeView() {
        auto view = std::make_unique<MenuBarPanelView>(
            *store, actions, MenuBarPanelPlatform::forLinux(),
            [](const std::string&) { return AppIconCache::genericApplicationIcon(); });
        // No window or layout sizes the view here, so it takes its own size hint before anything
        // is drawn or looked up. The generic icon keeps the pictures independent of the installed
        // apps.
        view->resize(view->sizeHint());
        return view;
    }

    // Renders the view as the panel shows it and saves it beside the test program.
    static QImage render(MenuBarPanelView& view, const char* name, double ratio = 1) {
        // The image is sized in device pixels while painting stays in logical ones: a view 380
        // wide at ratio 1.5 gives 570 pixels.
        QImage image(view.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // What the view leaves unpainted stays at alpha 0, which the checks outside the card rely
        // on. DrawChildren alone leaves out the window background, which would otherwise fill the
        // margins.
        image.fill(Qt::transparent);
        view.render(&image, {}, {}, QWidget::DrawChildren);
        EXPECT_TRUE(image.save(kittest::renderPath(QStringLiteral("menu-panel-") + name)));
        return image;
    }

    const MenuBarPanelView::Target& target(MenuBarPanelView& view,
                                           MenuBarPanelView::Target::Kind kind, int index) {
        // A target that isn't there throws, which googletest reports as a failure of the test, so
        // callers can use the result without checking it.
        for (const auto& t : view.targets())
            if (t.kind == kind && t.index == index) return t;
        throw std::runtime_error("no such target");
    }
    static QColor at(const QImage& image, QPointF p) { return kittest::probe(image, p.x(), p.y()); }
    static void send(QWidget& w, QEvent::Type type, QPointF p) {
        // Moves are sent with no button held, so they count as hovering and not as dragging.
        // sendEvent returns after the event is handled, so its effects can be checked on the next
        // line.
        QMouseEvent e(type, p, w.mapToGlobal(p), Qt::LeftButton,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &e);
    }

    // The order of these members matters: the desktop is built on the scheduler and the store on
    // both, and members are destroyed in reverse order.
    ManualScheduler scheduler;
    SimulatedDesktop desktop{scheduler};
    fs::path root;
    std::unique_ptr<VantoryStore> store;
    MenuBarPanelActions actions;
    std::vector<std::string> applied;
};

using Kind = MenuBarPanelView::Target::Kind;

TEST_F(MenuBarPanelViewTest, AllGoodDrawsTheCardInItsMarginsAtBothScales) {
    auto view = makeView();
    // The card's 340 and a margin of 20 on either side make 380. Above the card there are 8, below
    // it 26.
    EXPECT_EQ(view->width(), 380);
    const QRectF card = view->cardRect();
    EXPECT_EQ(card.x(), 20);
    EXPECT_EQ(card.y(), 8);
    EXPECT_EQ(card.width(), 340);
    EXPECT_DOUBLE_EQ(view->fittingHeight(), card.bottom() + 26);

    for (double ratio : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        auto image = render(*view,
                            ratio == 1     ? "all-good"
                            : ratio == 1.5 ? "all-good@1.5x"
                                           : "all-good@2x",
                            ratio);
        // The width follows the ratio, 380, 570 and 760 pixels, while the probes below use the
        // same logical points each time.
        EXPECT_EQ(image.width(), int(380 * ratio));
        // Clear outside the card, but for the last of its shadow.
        EXPECT_LE(at(image, {0, card.center().y()}).alpha(), 4);
        EXPECT_EQ(at(image, {378, 2}).alpha(), 0);
        // The card itself is a dark, nearly opaque surface.
        const QColor inside = at(image, {card.x() + 6, card.center().y()});
        EXPECT_GT(inside.alpha(), 150);
        EXPECT_LT(inside.lightness(), 80);
    }
    // Linux: no notices; three rows; Focus Dim off (a neutral tile).
    auto image = render(*view, "all-good");
    const auto& tile = target(*view, Kind::tile, 1).rect;
    const QColor fill = at(image, {tile.right() - 6, tile.center().y()});
    // Grey is judged by red and blue lying less than 12 apart.
    EXPECT_LT(std::abs(fill.red() - fill.blue()), 12) << "an off tile is grey";
    EXPECT_EQ(std::count_if(view->targets().begin(), view->targets().end(),
                            [](const auto& t) { return t.kind == Kind::row; }),
              3);
}

TEST_F(MenuBarPanelViewTest, AStickyGroupWithPinsAndFocusDimShowsTheirStates) {
    auto plain = makeView();
    // Taken before the store changes, as the height to compare with: the states may alter colours
    // and words but not the layout.
    const double plainHeight = plain->fittingHeight();
    store->setActiveStickyGroupID(store->groups().at(0).id);
    store->setFocusSpotlightEnabled(true);
    for (int i = 0; i < 2; ++i)
        store->updatePins([](auto& pins) {
            pins.push_back({Uuid::random(), nullptr, "pin", 1, {}});
        });
    auto view = makeView();
    auto image = render(*view, "sticky-pins-dim");
    EXPECT_EQ(view->fittingHeight(), plainHeight);

    // The sticky row's badge is blue, the next row's is grey.
    const auto& row0 = target(*view, Kind::row, 0).rect;
    const auto& row1 = target(*view, Kind::row, 1).rect;
    const QColor stickyBadge = at(image, {row0.x() + 12, row0.center().y() - 7});
    const QColor plainBadge = at(image, {row1.x() + 12, row1.center().y() - 7});
    // A clear blue exceeds red by more than 80, while the grey badge of the next row keeps the two
    // within 12.
    EXPECT_GT(stickyBadge.blue(), stickyBadge.red() + 80);
    EXPECT_LT(std::abs(plainBadge.blue() - plainBadge.red()), 12);

    // Focus Dim and Glass Pin are on (tinted by their accents); Save Group never is.
    auto tileFill = [&](int i) {
        const auto& r = target(*view, Kind::tile, i).rect;
        return at(image, {r.right() - 6, r.center().y()});
    };
    EXPECT_GT(tileFill(1).red(), tileFill(1).blue() + 15) << "orange";
    EXPECT_GT(tileFill(2).blue(), tileFill(2).red() + 15) << "blue";
    EXPECT_LT(std::abs(tileFill(3).red() - tileFill(3).blue()), 12);
    // The two pins added above are counted in the text of tile 2.
    EXPECT_EQ(view->model().state().tiles[2].detail, "2 pinned");
    EXPECT_EQ(view->model().state().statusText, "Deep Work active");
}

TEST_F(MenuBarPanelViewTest, SevenGroupsShowFiveRows) {
    // Five groups give the reference height. Seven must give the same one, because the list stops
    // at five rows, while the status text still counts all seven.
    store->setGroups(groups(5));
    const double fiveHeight = makeView()->fittingHeight();
    store->setGroups(groups(7));
    auto view = makeView();
    render(*view, "seven-groups");
    EXPECT_EQ(view->fittingHeight(), fiveHeight);
    EXPECT_EQ(view->model().state().rows.size(), 5u);
    EXPECT_EQ(view->model().state().statusText, "Ready · 7 groups");
}

TEST_F(MenuBarPanelViewTest, ThePointerHoversRowsAndTilesAndClicksRunTheirRequests) {
    auto view = makeView();
    // The rectangles are copied, so they stay usable whatever the view does with its targets while
    // it handles the events.
    const auto row0 = target(*view, Kind::row, 0).rect;
    const auto row1 = target(*view, Kind::row, 1).rect;
    auto& model = view->model();

    send(*view, QEvent::MouseMove, row0.center());
    EXPECT_EQ(model.hoveredGroupID(), store->groups().at(0).id);
    send(*view, QEvent::MouseMove, row1.center());
    EXPECT_EQ(model.hoveredGroupID(), store->groups().at(1).id);
    auto image = render(*view, "hovered-row");
    EXPECT_GT(at(image, {row1.right() - 4, row1.center().y()}).lightness(),
              at(image, {row0.right() - 4, row0.center().y()}).lightness())
        << "the hovered row is lighter";

    // Press and release in the same target make a click: row 1 asks for "Review" and tile 1 for
    // the Focus Dim toggle.
    send(*view, QEvent::MouseButtonPress, row1.center());
    send(*view, QEvent::MouseButtonRelease, row1.center());
    const auto tile = target(*view, Kind::tile, 1).rect;
    send(*view, QEvent::MouseButtonPress, tile.center());
    send(*view, QEvent::MouseButtonRelease, tile.center());
    // A press that ends elsewhere is no click.
    send(*view, QEvent::MouseButtonPress, tile.center());
    // Pressed on the tile and released on row 0: neither may run, so the list below ends after two
    // requests, without "Deep Work".
    send(*view, QEvent::MouseButtonRelease, row0.center());
    EXPECT_EQ(applied, (std::vector<std::string>{"Review", "toggleFocusDim"}));
}

TEST_F(MenuBarPanelViewTest, TheOpenViewFollowsTheStore) {
    auto view = makeView();
    auto before = render(*view, "live-before");
    store->setMeetingShieldEnabled(true);
    // A changed copy with the same id replaces the group in its place, so the third row reads
    // "Standup" instead of "Meeting". The scheduler isn't advanced in between: the view must be
    // current without any time passing.
    auto renamed = store->groups().at(2);
    renamed.name = "Standup";
    store->upsertGroup(renamed);
    auto after = render(*view, "live-after");
    EXPECT_EQ(view->model().state().tiles[0].detail, "Active");
    EXPECT_EQ(view->model().state().rows[2].group.name, "Standup");
    const auto shield = target(*view, Kind::tile, 0).rect;
    const QPointF probe{shield.right() - 6, shield.center().y()};
    // Both pictures are probed at the same point, so the difference comes from the tile's state
    // alone.
    EXPECT_GT(at(after, probe).green(), at(before, probe).green() + 10) << "green when on";
}

TEST_F(MenuBarPanelViewTest, ADesktopWithThePermissionAndStageManagerShowsBothNotices) {
    store->setAccessibilityGranted(false);
    store->setIsStageManagerEnabled(true);
    // Built directly instead of with makeView, because the default platform shows these two
    // notices and the Linux one does not.
    MenuBarPanelView view(*store, actions, MenuBarPanelPlatform{});
    view.resize(view.sizeHint());
    auto image = render(view, "notices");
    const auto& notice = target(view, Kind::noticeButton, 0).rect;
    const auto& stage = target(view, Kind::stageManagerButton, 0).rect;
    EXPECT_LT(notice.bottom(), stage.top()) << "the Accessibility notice comes first";
    // The probe lies 4 inside the button's right end: for a button 80 wide, 36 to the right of its
    // centre.
    EXPECT_GT(at(image, notice.center() + QPointF(notice.width() / 2 - 4, 0)).blue(), 200)
        << "a blue button";
    // The same store seen through the Linux platform gives a lower panel.
    EXPECT_GT(view.fittingHeight(), makeView()->fittingHeight());
    EXPECT_EQ(view.model().state().hotkey.text, "Accessibility off");
}

TEST_F(MenuBarPanelViewTest, AWaylandSessionIsSaidFirstWholeAtBothRatios) {
    // The trigger's keys held elsewhere too: both notices, the session's first.
    store->setEventTapActive(false);
    // Where the relaunch notice's button stands without a session notice, as the base for
    // measuring the shift.
    const double relaunchTop = target(*makeView(), Kind::noticeButton, 0).rect.top();
    store->setWaylandSession(true);
    auto view = makeView();
    const auto& notice = view->model().state().sessionNotice;
    ASSERT_TRUE(notice);
    // It pushes the relaunch notice down by its own height and the spacing.
    const double shift = target(*view, Kind::noticeButton, 0).rect.top() - relaunchTop;
    // 9 + 24 + 9 + 12 makes 54, of which the last 12 is the spacing, so the notice itself is at
    // least 42 high.
    EXPECT_GE(shift, 9 + 24 + 9 + 12);
    const double top = target(*view, Kind::pill, 0).rect.bottom() + 12;
    // The dot is sought at half the notice's height, with the spacing taken off: a shift of 54
    // puts it 21 below the top.
    const QPointF dot{MenuBarPanelView::marginSide + 14 + 11 + 3.5, top + (shift - 12) / 2};
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        auto image = render(*view, ratio == 1 ? "wayland" : "wayland@2x", ratio);
        const QColor orange = at(image, dot);
        EXPECT_GT(orange.red(), 200);
        EXPECT_LT(orange.blue(), 120);
        // Both lines fit beside the dot, so neither is cut.
        const double width = MenuBarPanelView::cardWidth - 2 * 14 - 11 - 7 - 10 - 11;
        // For a card 340 wide the text has 340 - 28 - 11 - 7 - 10 - 11 = 273. The fonts are
        // measured on the rendered image, so each ratio is checked with its own metrics.
        EXPECT_LE(QFontMetricsF(kitFont(12, QFont::DemiBold, &image))
                      .horizontalAdvance(QString::fromStdString(notice->title)),
                  width);
        EXPECT_LE(QFontMetricsF(kitFont(11, QFont::Normal, &image))
                      .horizontalAdvance(QString::fromStdString(notice->detail)),
                  width);
    }
    store->setWaylandSession(false);
    // The same view must return to the first position, without being made anew.
    EXPECT_EQ(target(*view, Kind::noticeButton, 0).rect.top(), relaunchTop)
        << "the open panel follows the store";
}

} // namespace
