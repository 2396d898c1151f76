/*
 * Checks how application icons are found, scaled and remembered, from the theme's folders up to
 * the cache that hands out images. The cache tests pass in loaders that record each request, which
 * tells a remembered answer from a repeated lookup. With a scheduler the loads wait until the test
 * runs it, so the placeholder can be seen before the icon arrives. The lookup tests build small
 * icon trees in temporary folders and compare the file or image found with the one expected.
 */
#include "KitTestSupport.h"

#include "port/ManualScheduler.h"
#include "ui/AppIconCache.h"
#include "ui/IconThemeLookup.h"

#include <QIcon>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>
#include <sys/stat.h>

using namespace vantory;

// This cache gets no scheduler, so the loader runs inside icon() and its count can be read
// straight after the call.
TEST(AppIconCache, LooksUpOncePerIdentifierAndKeepsMisses) {
    std::map<std::string, int> asked;
    bool installedLater = false;
    // Twice as high as wide on purpose: fitted into the 128-pixel square (64 points at ratio 2) it
    // becomes 64 pixels wide, which leaves 32 empty pixels on either side. Pixel (64, 64) is then
    // red and pixel (2, 64) clear.
    QImage red(10, 20, QImage::Format_ARGB32);
    red.fill(Qt::red);
    AppIconCache cache([&](const std::string& id) -> std::optional<QImage> {
        ++asked[id];
        if (id == "firefox" || (installedLater && id == "late")) return red;
        return std::nullopt;
    });
    const QImage& first = cache.icon("firefox");
    // Comparing addresses shows that the stored image itself comes back; a fresh copy would be
    // equal in value but lie elsewhere.
    EXPECT_EQ(&cache.icon("firefox"), &first);
    EXPECT_EQ(asked["firefox"], 1);
    EXPECT_EQ(first.deviceIndependentSize(), QSizeF(64, 64));
    // Kept in proportion, centred: the middle is the icon, the sides are empty.
    EXPECT_EQ(first.pixelColor(64, 64), QColor(Qt::red));
    EXPECT_EQ(first.pixelColor(2, 64).alpha(), 0);

    const QImage generic = AppIconCache::genericApplicationIcon();
    EXPECT_EQ(cache.icon("late"), generic);
    // From here the loader would answer "late" with the red image, so getting the generic icon
    // again means that the earlier miss was remembered.
    installedLater = true;
    EXPECT_EQ(cache.icon("late"), generic); // the miss stays
    EXPECT_EQ(asked["late"], 1);

    EXPECT_EQ(cache.icon("Firefox"), generic); // another identifier: case counts
    EXPECT_EQ(asked["Firefox"], 1);
    EXPECT_EQ(cache.icon(""), generic);
    // An empty identifier never reaches the loader. The check uses count() because operator[]
    // would itself insert the entry.
    EXPECT_EQ(asked.count(""), 0u);
    kittest::render("app-icon-generic", QSizeF(64, 64),
                    [&](QPainter& p) { p.drawImage(QPointF(), generic); });
}

// Off the main thread: the placeholder at once, the real icon when its load arrives, each size
// and ratio loaded for itself, and a load that arrives after a clear() dropped.
TEST(AppIconCache, LoadsInTheBackgroundBySizeAndRatio) {
    // Nothing queued here runs before runUntilIdle(), which lets the test look at the cache
    // between a request and its arrival.
    ManualScheduler scheduler;
    std::vector<std::pair<std::string, int>> asked;
    QImage blue(30, 30, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    // This form of loader also receives the size in device pixels: the default 64 points at ratio
    // 2 ask for 128.
    AppIconCache cache(
        [&](const std::string& id, int pixels) -> std::optional<QImage> {
            asked.emplace_back(id, pixels);
            if (id == "absent") return std::nullopt;
            return blue;
        },
        scheduler);
    int arrived = 0;
    const auto subscription = cache.onIconArrived([&] { ++arrived; });
    const QImage generic = AppIconCache::genericApplicationIcon();

    EXPECT_EQ(cache.icon("app"), generic);
    EXPECT_EQ(cache.icon("absent"), generic);
    EXPECT_EQ(arrived, 0); // the found icon comes back on a later turn
    scheduler.runUntilIdle();
    // Two requests were made but one arrival is counted: the absent icon leaves the placeholder
    // standing.
    EXPECT_EQ(arrived, 1);
    const QImage& two = cache.icon("app");
    EXPECT_EQ(two.size(), QSize(128, 128));
    EXPECT_EQ(two.deviceIndependentSize(), QSizeF(64, 64));
    EXPECT_EQ(two.pixelColor(64, 64), QColor(Qt::blue));
    EXPECT_EQ(cache.icon("absent"), generic); // the miss stays

    // Another size is another entry: although "app" is already loaded at 128 pixels, 32 points at
    // ratio 1 start again from the placeholder.
    const QImage& one = cache.icon("app", 32, 1);
    EXPECT_EQ(one, generic);
    scheduler.runUntilIdle();
    EXPECT_EQ(cache.icon("app", 32, 1).size(), QSize(32, 32));
    EXPECT_EQ(cache.icon("app", 32, 1).devicePixelRatio(), 1);
    // Repeated calls added no entry, neither for the loaded icon nor for the remembered miss.
    const std::vector<std::pair<std::string, int>> expected{
        {"app", 128}, {"absent", 128}, {"app", 32}};
    EXPECT_EQ(asked, expected);

    // The load is still queued when clear() comes. It then finishes for a cache that has moved on,
    // so the count stays at the two earlier arrivals, "app" at 128 and at 32 pixels.
    cache.icon("late");
    cache.clear(); // the installed applications changed while it loaded
    scheduler.runUntilIdle();
    EXPECT_EQ(arrived, 2);
    EXPECT_EQ(cache.icon("app"), generic); // asked again after the clear
    scheduler.runUntilIdle();
    EXPECT_EQ(cache.icon("app").pixelColor(64, 64), QColor(Qt::blue));
}

// The theme's own folders, nearest size first, then the parent theme, hicolor and the unthemed
// folders; icons named by file.
TEST(IconThemeLookup, FindsTheNearestApplicationIcon) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Creates an empty file and the folders above it. Empty is enough, as this test compares paths
    // and decodes no image.
    auto make = [&](const QString& relative) {
        const QString path = root.path() + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    };
    // make() has closed the file by the time it returns, so it can be opened again here; the text
    // is flushed when this second QFile goes out of scope.
    auto theme = [&](const QString& name, const QString& body) {
        QFile file(make("icons/" + name + "/index.theme"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body.toUtf8());
    };
    theme("Mine", "[Icon Theme]\nInherits=Parent\nDirectories=16x16/apps,48x48/apps,"
                  "scalable/apps,48x48/actions\n"
                  "[16x16/apps]\nSize=16\nContext=Applications\n"
                  "[48x48/apps]\nSize=48\nContext=Applications\n"
                  "[scalable/apps]\nSize=64\nMinSize=8\nMaxSize=512\nType=Scalable\n"
                  "Context=Applications\n"
                  "[48x48/actions]\nSize=48\nContext=Actions\n");
    theme("Parent", "[Icon Theme]\nDirectories=32x32/apps\n[32x32/apps]\nSize=32\n"
                    "Context=Applications\n");
    // Neither theme names hicolor as its parent, so the "fallback" row passes only if the lookup
    // adds hicolor by itself.
    theme("hicolor", "[Icon Theme]\nDirectories=256x256/apps\n[256x256/apps]\nSize=256\n"
                     "Context=Applications\n");
    const QString i = root.path() + "/icons/";
    make("icons/Mine/16x16/apps/both.png");
    make("icons/Mine/48x48/apps/both.png");
    make("icons/Mine/scalable/apps/vector.svg");
    make("icons/Mine/48x48/actions/action-only.png");
    make("icons/Parent/32x32/apps/inherited.png");
    make("icons/hicolor/256x256/apps/fallback.png");
    const QString loose = make("pixmaps/loose.xpm");
    const QString absolute = make("elsewhere/own.png");

    IconThemeLookup lookup("Mine", {root.path() + "/icons"}, {root.path() + "/pixmaps"});
    // For 40 pixels the 48 folder is 8 away and the 16 folder 24, so 48 wins; for 128 both are too
    // small and 48 is still the nearer. A file extension in the name is accepted. "vector" fits
    // because 128 lies within 8 to 512, while "action-only" has the exact size but the wrong
    // context.
    const struct {
        const char* name;
        int pixels;
        std::optional<QString> file;
    } cases[] = {
        {"both", 16, i + "Mine/16x16/apps/both.png"},
        {"both", 40, i + "Mine/48x48/apps/both.png"},
        {"both.png", 128, i + "Mine/48x48/apps/both.png"},
        {"vector", 128, i + "Mine/scalable/apps/vector.svg"},
        {"action-only", 48, std::nullopt},
        {"inherited", 128, i + "Parent/32x32/apps/inherited.png"},
        {"fallback", 16, i + "hicolor/256x256/apps/fallback.png"},
        {"loose", 64, loose},
        {"missing", 64, std::nullopt},
        {"", 64, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lookup.file(c.name, c.pixels), c.file);
    }
    // An absolute path skips the themes and comes back as it is if the file exists; a missing one
    // gives nothing.
    EXPECT_EQ(lookup.file(absolute, 64), absolute);
    EXPECT_EQ(lookup.file(root.path() + "/gone.png", 64), std::nullopt);
}

// An entry's icon may name any file, and anyone may put anything in a theme's folders: a pipe
// (an ordinary open waits for a writer for ever), a device or a huge file as an icon or as a
// theme's index gives the generic icon at once; a real file beside them still loads.
TEST(AppIconCache, IconsThatAreNoRegularFilesAreSkippedWithoutBlocking) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString icons = root.path() + "/icons";
    QDir().mkpath(icons + "/Mine/48x48/apps");
    QDir().mkpath(icons + "/Piped");
    {
        // The inner scope closes the index, so its text is on disk before the lookup reads it.
        QFile index(icons + "/Mine/index.theme");
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nInherits=Piped\nDirectories=48x48/apps\n"
                    "[48x48/apps]\nSize=48\nContext=Applications\n");
    }
    // Nobody ever writes to these pipes, so a lookup that opened one in the ordinary way would
    // hang the test program instead of failing an expectation.
    ASSERT_EQ(::mkfifo((icons + "/Piped/index.theme").toLocal8Bit().constData(), 0600), 0);
    ASSERT_EQ(::mkfifo((icons + "/Mine/48x48/apps/piped.png").toLocal8Bit().constData(), 0600), 0);
    ASSERT_EQ(::mkfifo((root.path() + "/absolute.png").toLocal8Bit().constData(), 0600), 0);
    QImage green(48, 48, QImage::Format_ARGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(icons + "/Mine/48x48/apps/real.png"));

    // Icons are reached through application() alone; the full list stays empty.
    struct Installed : InstalledApplications {
        std::map<std::string, std::string> icons;
        std::vector<InstalledApplication> installedApplications() override { return {}; }
        std::optional<InstalledApplication> application(std::string_view id) override {
            auto it = icons.find(std::string(id));
            if (it == icons.end()) return std::nullopt;
            InstalledApplication app;
            app.bundleID = it->first;
            app.name = it->first;
            app.icon = it->second;
            return app;
        }
    } installed;
    // A bare name is searched in the theme and a full path is taken directly. "nowhere" exists in
    // no folder of Mine, which sends the search on to the parent whose index is a pipe.
    installed.icons = {{"pipe-in-theme", "piped"},
                       {"pipe-by-path", (root.path() + "/absolute.png").toStdString()},
                       {"device", "/dev/zero"},
                       {"through-the-piped-theme", "nowhere"},
                       {"real", "real"}};
    // The theme settings are global to the process, so they are saved and put back for the other
    // tests. They are restored before the lookup is first called: it must have taken the theme and
    // paths when it was made.
    const QStringList paths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    QIcon::setThemeSearchPaths({icons});
    QIcon::setThemeName("Mine");
    const auto lookup = AppIconCache::themeLookup(installed);
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(theme);

    for (const char* id : {"pipe-in-theme", "pipe-by-path", "device", "through-the-piped-theme"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(lookup(id, 48));
    }
    // The good icon shares its folder with a pipe and its theme inherits the piped one, so one bad
    // entry must not spoil the rest.
    const auto real = lookup("real", 48);
    ASSERT_TRUE(real);
    EXPECT_EQ(real->pixelColor(24, 24), QColor(Qt::green));
}
