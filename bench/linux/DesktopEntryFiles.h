#pragma once

// Desktop entries like a distribution's, for the benchmarks: a name, a generic name and a
// comment in 40 languages, categories, a command line and MIME types; one in ten hidden from
// menus.

#include <filesystem>
#include <fstream>
#include <string>

namespace vantory::bench {

inline void writeDesktopEntries(const std::filesystem::path& dir, int count) {
    std::filesystem::create_directories(dir);
    const char* languages[] = {"ar", "bg", "ca", "cs", "da", "de", "el",    "es",    "et",    "eu",
                               "fi", "fr", "gl", "he", "hr", "hu", "id",    "it",    "ja",    "ko",
                               "lt", "lv", "nb", "nl", "pl", "pt", "pt_BR", "ro",    "ru",    "sk",
                               "sl", "sr", "sv", "th", "tr", "uk", "vi",    "zh_CN", "zh_TW", "fa"};
    for (int i = 0; i < count; ++i) {
        std::ofstream out(dir / ("org.example.App" + std::to_string(i) + ".desktop"));
        out << "[Desktop Entry]\nType=Application\nVersion=1.0\n";
        out << "Name=Application " << i << "\n";
        for (const char* l : languages)
            out << "Name[" << l << "]=Application " << i << " (" << l << ")\n";
        out << "GenericName=Tool\n";
        for (const char* l : languages)
            out << "GenericName[" << l << "]=Tool " << l << "\n";
        out << "Comment=Does things with files and windows\n";
        for (const char* l : languages)
            out << "Comment[" << l << "]=Does things with files and windows in " << l << "\n";
        out << "Exec=app" << i << " %U\nIcon=app" << i << "\nTerminal=false\n";
        out << "Categories=Utility;Office;\nMimeType=text/plain;application/pdf;\n";
        out << "StartupWMClass=App" << i << "\n";
        if (i % 10 == 0) out << "NoDisplay=true\n";
    }
}

} // namespace vantory::bench
