#pragma once

// Finds the file of a named icon in the freedesktop icon themes, without QIcon, so that icons
// can be found and loaded off the main thread (Qt's theme loader is not thread-safe). Only the
// themes' application icons are searched.

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vantory {

class IconThemeLookup {
public:
    // theme: the theme to search first (its parents and "hicolor" follow); searchPaths: the
    // folders holding themes; pixmaps: the folders holding unthemed icons.
    IconThemeLookup(QString theme, QStringList searchPaths, QStringList pixmaps);
    // As Qt is set up now (read on the main thread).
    static std::shared_ptr<IconThemeLookup> fromQt();

    // The file of the icon nearest pixels in size; none when no theme has it. Any thread.
    std::optional<QString> file(const QString& name, int pixels) const;

private:
    struct Folder {
        QString path;
        int size = 0;
        int minSize = 0;
        int maxSize = 0;
        bool scalable = false;
    };
    struct Theme {
        std::vector<Folder> folders;
        QStringList parents;
    };
    const Theme& theme(const QString& name) const;

    QString first_;
    QStringList searchPaths_;
    QStringList pixmaps_;
    mutable std::mutex mutex_;
    mutable std::map<QString, Theme> themes_; // read once each, guarded by mutex_
};

} // namespace vantory
