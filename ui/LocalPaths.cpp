/*
 * Finds the file on disk that a path shown by Qt stands for. The encoded text is tried whole
 * first. Failing that, localPath() walks down from the root, or from the current folder for a
 * relative path, and compares decoded entry names with the shown component wherever the encoded
 * one is absent.
 */
#include "ui/LocalPaths.h"

#include <QFile>
#include <QStringList>

namespace vantory {

namespace fs = std::filesystem;

namespace {

bool present(const fs::path& p) {
    std::error_code ec;
    // Links are not followed, so a dangling link counts as present.
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

fs::path encoded(const QString& text) {
    return fs::path(QFile::encodeName(text).toStdString());
}

} // namespace

fs::path localPath(const QString& shown) {
    const fs::path direct = encoded(shown);
    if (present(direct)) return direct;
    fs::path at = shown.startsWith(QLatin1Char('/')) ? fs::path("/") : fs::path();
    const auto parts = shown.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (const auto next = at / encoded(part); present(next)) {
            at = next;
            continue;
        }
        std::error_code ec;
        bool found = false;
        for (fs::directory_iterator it(at.empty() ? fs::path(".") : at, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string name = it->path().filename().native();
            // Several names can decode to the same text; the first one listed wins.
            if (QFile::decodeName(QByteArray(name.data(), qsizetype(name.size()))) == part) {
                at /= it->path().filename();
                found = true;
                break;
            }
        }
        // A new name to save under, in folders that were found.
        if (!found && i + 1 == parts.size()) return at / encoded(part);
        if (!found) return direct;
    }
    return at;
}

} // namespace vantory
