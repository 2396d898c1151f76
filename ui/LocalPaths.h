#pragma once

// File names are bytes on Linux; Qt shows them as text, and a name that is not UTF-8 comes back
// from a file dialog with replacement characters that name no file. This finds the file the
// dialog showed.

#include <QString>
#include <filesystem>

namespace vantory {

// The path, in its bytes, of the item a dialog shows as `shown`: each component that does not
// exist as encoded is matched against its folder's names as Qt shows them; a last component
// that matches nothing is a new name (to save under). When a folder matches nothing, the
// encoded path.
std::filesystem::path localPath(const QString& shown);

} // namespace vantory
