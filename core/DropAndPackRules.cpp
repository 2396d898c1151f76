/*
 * Turns a list of dropped paths into a pack kind, result names, archive entry names and the text
 * that reports the saving. The functions share no state and work from the path text and byte
 * counts they are given. packKind rests on isPackableImage, distinctEntryNames builds its
 * alternatives with numberedName, and imagePackedSubtitle joins savingPercentage with two
 * fileSizeText results.
 */
#include "core/DropAndPackRules.h"

#include "core/Text.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <set>

namespace vantory::droppack {

namespace fs = std::filesystem;

bool isPackableImage(const fs::path& item) {
    static constexpr std::array<std::string_view, 6> extensions{"png",  "jpg",  "jpeg",
                                                                "tiff", "heic", "webp"};
    std::string ext = item.extension().string();
    // The extension includes its dot, so a length below two means no extension or a lone dot.
    if (ext.size() < 2) return false;
    ext = text::asciiLowercased(std::string_view(ext).substr(1));
    for (auto e : extensions)
        if (ext == e) return true;
    return false;
}

PackKind packKind(const std::vector<fs::path>& items) {
    return items.size() == 1 && isPackableImage(items.front()) ? PackKind::image
                                                               : PackKind::archive;
}

std::string packedImageStem(const fs::path& source) {
    return source.stem().string() + "-packed";
}

std::string archiveStem(const std::vector<fs::path>& items) {
    // Drops the last extension alone: "a.tar.gz" gives "a.tar".
    if (items.size() == 1) return items.front().stem().string();
    return "Pivora-Archive";
}

std::string numberedName(std::string_view stem, std::string_view extension, int n) {
    std::string name(stem);
    if (n > 1) name += " " + std::to_string(n);
    name += extension;
    return name;
}

std::vector<std::string> distinctEntryNames(const std::vector<fs::path>& items) {
    std::set<std::string> taken;
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const auto& item : items) {
        fs::path name = item.filename();
        // An archive entry named "", "." or ".." would unpack onto the folder or above it.
        if (name.empty() || name == "." || name == "..") name = "Item";
        std::string chosen = name.string();
        // Counts up until a name is free. With "a.txt" and "a 2.txt" already taken, another
        // "a.txt" tries "a 2.txt" and settles on "a 3.txt".
        for (int n = 2; taken.contains(chosen); ++n)
            chosen = numberedName(name.stem().string(), name.extension().string(), n);
        taken.insert(chosen);
        names.push_back(std::move(chosen));
    }
    return names;
}

int savingPercentage(std::int64_t sourceBytes, std::int64_t resultBytes) {
    if (sourceBytes <= 0) return 0;
    double saved =
        (1.0 - static_cast<double>(resultBytes) / static_cast<double>(sourceBytes)) * 100;
    if (!(saved > 0)) return 0;
    // Truncates rather than rounds: 1000 bytes packed to 4 save 99.6, which reads as 99.
    return static_cast<int>(std::trunc(std::min(saved, 100.0)));
}

std::string fileSizeText(std::int64_t bytes) {
    if (bytes == 0) return "Zero KB";
    if (bytes < 0) bytes = 0;
    if (bytes == 1) return "1 byte";
    if (bytes < 1000) return std::to_string(bytes) + " bytes";
    struct Unit {
        const char* name;
        int digits;
    };
    static constexpr std::array<Unit, 6> units{
        {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    double value = static_cast<double>(bytes) / 1000;
    std::size_t u = 0;
    for (;;) {
        double scale = std::pow(10.0, units[u].digits);
        // Rounding comes before the unit is chosen: 999600 bytes are 999.6 KB, which rounds to
        // 1000, so the loop goes on to 0.9996 MB and prints "1 MB".
        double rounded = std::round(value * scale) / scale;
        // A value that rounds up to a thousand reads in the next unit ("1 MB", not "1000 KB").
        if (rounded < 1000 || u + 1 == units.size()) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.*f", units[u].digits, rounded);
            std::string number = buffer;
            // Zeros are trimmed only after a decimal point, so "500" stays whole while "1.50"
            // becomes "1.5".
            if (number.find('.') != std::string::npos) {
                while (number.back() == '0')
                    number.pop_back();
                if (number.back() == '.') number.pop_back();
            }
            return number + " " + units[u].name;
        }
        value /= 1000;
        ++u;
    }
}

std::string imagePackedSubtitle(std::int64_t sourceBytes, std::int64_t resultBytes) {
    return "Saved " + std::to_string(savingPercentage(sourceBytes, resultBytes)) + "% \xC2\xB7 " +
           fileSizeText(sourceBytes) + " \xE2\x86\x92 " + fileSizeText(resultBytes);
}

} // namespace vantory::droppack
