#pragma once

// The rules of Drop & Pack that need no file system: what a drop becomes, what the results are
// called, how a saving is measured and how a size reads.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantory::droppack {

// One image is re-encoded; anything else is zipped.
enum class PackKind { image, archive };

// The item's extension, lower-cased, is png, jpg, jpeg, tiff, heic or webp.
bool isPackableImage(const std::filesystem::path& item);
PackKind packKind(const std::vector<std::filesystem::path>& items);

// "Photo.PNG" gives "Photo-packed" (the extension ".jpg" comes from numberedName).
std::string packedImageStem(const std::filesystem::path& source);
inline constexpr std::string_view packedImageExtension = ".jpg";
// One item: its name without extension; several: "Pivora-Archive".
std::string archiveStem(const std::vector<std::filesystem::path>& items);
inline constexpr std::string_view archiveExtension = ".zip";

// The n-th choice of a name: stem + extension, then "stem 2" + extension, "stem 3" …
std::string numberedName(std::string_view stem, std::string_view extension, int n);
// Each item's own name, with "name 2", "name 3" … where an earlier item already took it, so no
// two entries of an archive share a top-level name. An item without a usable name (the root
// folder, a path ending in "." or "..") is called "Item".
std::vector<std::string> distinctEntryNames(const std::vector<std::filesystem::path>& items);

// Whole percent saved; 0 for an empty or unknown source and for a result that grew.
int savingPercentage(std::int64_t sourceBytes, std::int64_t resultBytes);
// A file size in decimal units: "Zero KB", "1 byte", "999 bytes", "2 KB", "1.5 MB", "1.23 GB".
std::string fileSizeText(std::int64_t bytes);
// "Saved 75% · 2 MB → 500 KB".
std::string imagePackedSubtitle(std::int64_t sourceBytes, std::int64_t resultBytes);

} // namespace vantory::droppack
