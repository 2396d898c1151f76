/*
 * Resolves an icon name to a file path in two stages: theme indexes are parsed into lists of
 * application folders and cached, then those folders are probed on disk for the name. The search
 * walks the starting theme, its ancestors and hicolor breadth first, stops at the first theme with
 * a match, and turns to the unthemed folders only when no theme had one. The cache is the one
 * state that changes after construction, so the lock is held just while a theme is fetched from it
 * and not while files are probed.
 */
#include "ui/IconThemeLookup.h"

#include "port/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QSettings>
#include <QStandardPaths>

#include <climits>
#include <cstdlib>
#include <set>

namespace vantory {

namespace {

// The order is a preference: within one folder app.png hides app.svg, because the search there
// ends at the first file found.
const QStringList extensions{".png", ".svg", ".xpm"};
// A theme's index of hundreds of folders stays far below this.
constexpr std::size_t kMaximumIndexBytes = 4 * 1024 * 1024;

// Without a context the folder's own path decides, so "48x48/apps" passes; a context that is given
// overrules the path.
bool isApplicationsContext(const QString& context, const QString& folder) {
    return context.isEmpty() ? folder.contains("apps")
                             : context == "Applications" || context == "Apps";
}

} // namespace

IconThemeLookup::IconThemeLookup(QString theme, QStringList searchPaths, QStringList pixmaps)
    : first_(std::move(theme)), searchPaths_(std::move(searchPaths)), pixmaps_(std::move(pixmaps)) {
}

std::shared_ptr<IconThemeLookup> IconThemeLookup::fromQt() {
    QString theme = QIcon::themeName();
    if (theme.isEmpty()) theme = QIcon::fallbackThemeName();
    QStringList pixmaps;
    for (const QString& data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        pixmaps << data + "/pixmaps";
    return std::make_shared<IconThemeLookup>(theme, QIcon::themeSearchPaths(), pixmaps);
}

// The caller must hold mutex_, which is not taken here. A name with no usable index is cached as
// an empty theme, so it is not looked for again. The returned reference may outlive the lock
// because later insertions into a std::map do not move its elements.
const IconThemeLookup::Theme& IconThemeLookup::theme(const QString& name) const {
    if (auto it = themes_.find(name); it != themes_.end()) return it->second;
    Theme theme;
    for (const QString& base : searchPaths_) {
        const QString root = base + "/" + name;
        const QString index = root + "/index.theme";
        // Held open while it is read: a pipe or a device named so is passed over, never waited
        // on.
        const auto checked = RegularFile::open(index.toStdString(), kMaximumIndexBytes);
        if (!checked) continue;
        QSettings settings(index, QSettings::IniFormat);
        // Folders are gathered from all search paths that hold the theme, but the parents come
        // from the first index that names some.
        if (theme.parents.isEmpty())
            theme.parents = settings.value("Icon Theme/Inherits").toStringList();
        for (const QString& folder : settings.value("Icon Theme/Directories").toStringList()) {
            settings.beginGroup(folder);
            if (isApplicationsContext(settings.value("Context").toString(), folder)) {
                const int scale = std::max(1, settings.value("Scale", 1).toInt());
                // Sizes are kept in real pixels: Size 24 at Scale 2 becomes 48. A folder that is
                // not scalable keeps this one size as its whole range.
                const int size = settings.value("Size").toInt() * scale;
                const QString type = settings.value("Type", "Threshold").toString();
                Folder f{root + "/" + folder, size, size, size, type == "Scalable"};
                if (f.scalable) {
                    // The division gives back the unscaled size as the default, so without MinSize
                    // the example above yields 24 * 2 = 48 again.
                    f.minSize = settings.value("MinSize", size / scale).toInt() * scale;
                    f.maxSize = settings.value("MaxSize", size / scale).toInt() * scale;
                }
                theme.folders.push_back(std::move(f));
            }
            settings.endGroup();
        }
    }
    return themes_.emplace(name, std::move(theme)).first->second;
}

std::optional<QString> IconThemeLookup::file(const QString& iconName, int pixels) const {
    if (iconName.isEmpty()) return std::nullopt;
    // An entry may name any file: only a regular one is an icon (the reader refuses the rest).
    if (QFileInfo(iconName).isAbsolute())
        return QFileInfo(iconName).isFile() ? std::optional(iconName) : std::nullopt;
    // Some entries name the file ("app.png") rather than the icon.
    QString name = iconName;
    for (const QString& ext : extensions)
        if (name.endsWith(ext)) name.chop(ext.size());
    QStringList queue{first_};
    std::set<QString> seen;
    // The queue grows while it is walked, hence the index; the set of seen names ends loops
    // between themes that inherit one another.
    for (int i = 0; i < queue.size(); ++i) {
        const QString themeName = queue[i];
        if (!seen.insert(themeName).second) continue;
        // Each theme is read once, under the lock; what was read never changes after.
        const Theme& t = [&]() -> const Theme& {
            std::lock_guard lock(mutex_);
            return theme(themeName);
        }();
        std::optional<QString> best;
        int bestDistance = INT_MAX;
        for (const Folder& f : t.folders) {
            for (const QString& ext : extensions) {
                const QString path = f.path + "/" + name + ext;
                if (!QFileInfo::exists(path)) continue;
                int distance = 0;
                // For 48 pixels, a folder of 64 is 16 away and one of 32 is 2 * 16 = 32 away, so
                // the 64 is chosen and scaled down.
                if (pixels < f.minSize)
                    distance = f.minSize - pixels;
                else if (pixels > f.maxSize)
                    // Scaling down looks better than scaling up: a smaller one counts double.
                    distance = 2 * (pixels - f.maxSize);
                // Strictly less, so of two equally near folders the one listed first in the index
                // stays.
                if (distance < bestDistance) {
                    best = path;
                    bestDistance = distance;
                }
                break;
            }
        }
        if (best) return best;
        queue << t.parents;
        // Nothing is left in the queue at this point unless parents were just added, so hicolor
        // comes after the declared ancestors, and also follows a theme that was not found.
        if (i + 1 == queue.size() && !seen.count("hicolor")) queue << "hicolor";
    }
    for (const QString& folder : pixmaps_)
        for (const QString& ext : extensions)
            if (QFileInfo::exists(folder + "/" + name + ext)) return folder + "/" + name + ext;
    return std::nullopt;
}

} // namespace vantory
