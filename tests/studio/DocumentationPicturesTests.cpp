// The README's pictures, made from the program's own views over the built-in workspaces: the
// workspace wheel, the tactical ring, the tray panel and the Studio, offscreen at ratio 2. They are
// saved under <build>/renders like every render; with PIVORA_DOCS_IMAGES naming a folder (as
// scripts/screenshots does) they are written there too, so the pictures follow the views.

#include "core/DefaultWorkspaces.h"
#include "core/WheelFace.h"
#include "core/WheelRingBuilder.h"
#include "port/ManualScheduler.h"
#include "sim/SimulatedBrowserData.h"
#include "sim/SimulatedDesktop.h"
#include "tests/app/SessionTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/AppIconCache.h"
#include "ui/GroupEditorView.h"
#include "ui/KitUnits.h"
#include "ui/MenuBarPanelView.h"
#include "ui/PivoraStudio.h"
#include "ui/WheelPainter.h"

#include <QApplication>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace vantory {
namespace {

constexpr double ratio = 2;

// The applications the built-in workspaces name, installed as the desktop's defaults.
class RoleApplications final : public InstalledApplications {
public:
    RoleApplications() {
        for (const auto& group : DefaultWorkspaces::groups())
            for (const auto& slot : group.slots)
                if (!application(slot.bundleID)) apps_.push_back({slot.bundleID, slot.appName, ""});
    }
    std::vector<InstalledApplication> installedApplications() override { return apps_; }
    std::optional<InstalledApplication> application(std::string_view bundleID) override {
        for (const auto& app : apps_)
            if (app.bundleID == bundleID) return app;
        return std::nullopt;
    }

private:
    std::vector<InstalledApplication> apps_;
};

const AppIconSource genericIcons = [](const std::string&) {
    return AppIconCache::genericApplicationIcon();
};

// Saved as every render is, and into the documentation's folder when one is named.
void keep(const QImage& image, const std::string& name) {
    testing::saveRender(image, "docs-" + name);
    const char* folder = std::getenv("PIVORA_DOCS_IMAGES");
    if (!folder || !*folder) return;
    std::filesystem::create_directories(folder);
    const auto path = std::filesystem::path(folder) / (name + ".png");
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()))) << path;
}

QImage widgetPicture(QWidget& widget) {
    QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// The wheel as it stands settled, the pointer aimed along the hovered slice.
QImage wheelPicture(WheelRing ring, int hovered) {
    const auto groups = DefaultWorkspaces::groups();
    WheelScene scene;
    scene.ring = ring;
    scene.slices = WheelRingBuilder::slices(ring, groups, std::nullopt, false, false, 0, false, {});
    scene.hovered = hovered;
    const auto pose =
        WheelFace::sectorPose(hovered, int(scene.slices.size()), scene.style, hovered);
    scene.aimAngle = pose.angles.mid;
    scene.aimDistance = 140;
    scene.settle();
    QImage image = kitImage(QSizeF(scene.canvas.width, scene.canvas.height), ratio);
    {
        QPainter p(&image);
        paintWheel(p, scene, genericIcons);
    }
    return image;
}

class DocumentationPictures : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureApplication(); }

    ManualScheduler scheduler;
    SimulatedDesktop desktop{scheduler};
    testing::TempFolder temp;
    // A first start: the built-in workspaces, the trigger listening.
    VantoryStore store{VantoryStoreEnvironment{scheduler, desktop, desktop, temp.path(), {}, {}}};
};

TEST_F(DocumentationPictures, TheWheelsThePanelAndTheStudio) {
    ASSERT_EQ(store.groups().size(), DefaultWorkspaces::groups().size());
    store.setAccessibilityGranted(true);
    store.setEventTapActive(true);

    // The wheels: the hub is an opaque dark disc at the centre, the corners stay clear.
    for (auto [ring, hovered, name] : {std::tuple{WheelRing::workspaces, 1, "wheel"},
                                       std::tuple{WheelRing::tactical, 0, "tactical-ring"}}) {
        SCOPED_TRACE(name);
        const QImage image = wheelPicture(ring, hovered);
        EXPECT_EQ(image.size(), QSize(560 * 2, 610 * 2));
        const QColor hub = image.pixelColor(int(280 * ratio), int(279 * ratio));
        EXPECT_GT(hub.alpha(), 200);
        EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);
        keep(image, name);
    }

    // The tray panel: its card, five rows of the built-in workspaces.
    MenuBarPanelView panel(store, {}, MenuBarPanelPlatform::forLinux(), genericIcons);
    panel.resize(panel.sizeHint());
    EXPECT_EQ(panel.model().state().rows.size(), 5u);
    EXPECT_FALSE(panel.model().state().sessionNotice);
    const QImage panelImage = widgetPicture(panel);
    EXPECT_GT(panelImage
                  .pixelColor(int(panel.cardRect().center().x() * ratio),
                              int((panel.cardRect().top() + 10) * ratio))
                  .alpha(),
              150);
    keep(panelImage, "tray-panel");

    // The Studio on its Workspaces tab, as after the README's third step: a workspace's terminal
    // window selected, its folder and command filled in.
    auto devForge = store.groups().at(1);
    ASSERT_EQ(devForge.slots.at(1).appName, "Terminal");
    devForge.slots[1].workingDirectory = "~/src/pivora";
    devForge.slots[1].startupCommand = "htop";
    store.upsertGroup(devForge);
    SimulatedBrowserData browserData;
    RoleApplications installed;
    BrowserLauncher launcher{
        {desktop, desktop, desktop, desktop, browserData, browserData, browserData}};
    StudioWindow studio(pivoraStudioContent(
        store,
        {desktop, installed, scheduler, browserData, &launcher, genericIcons, {}, temp.path()}));
    auto* root = dynamic_cast<GroupEditorView*>(studio.content());
    ASSERT_NE(root, nullptr);
    root->state().selectGroup(devForge);
    root->state().setSelectedSlotIndex(1);
    studio.bringForward();
    QApplication::processEvents();
    const QImage studioImage = widgetPicture(studio);
    EXPECT_EQ(studioImage.size(), QSize(StudioWindow::width * 2, StudioWindow::height * 2));
    EXPECT_EQ(studioImage.pixelColor(studioImage.width() / 2, studioImage.height() / 2).alpha(),
              255);
    keep(studioImage, "studio");
    studio.orderOut();
}

} // namespace
} // namespace vantory
