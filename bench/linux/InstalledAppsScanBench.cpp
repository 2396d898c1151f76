// The Studio lists the installed applications when it first appears. On a full desktop that is
// a few hundred desktop entries, each with dozens of translated names and comments. A frame at
// 60 Hz lasts 16.7 ms: a scan longer than that would freeze the window, so the Studio runs it in
// the background.

#include "app/AppCatalog.h"
#include "linux/LinuxInstalledApplications.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace vantory;
namespace fs = std::filesystem;

namespace {

// `count` entries like a distribution's: a name, a generic name and a comment in 40 languages,
// categories, a command line and MIME types.
fs::path makeEntries(int count) {
    char pattern[] = "/tmp/vantory-bench-apps-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    const char* languages[] = {"ar", "bg", "ca", "cs", "da", "de", "el", "es", "et", "eu",
                               "fi", "fr", "gl", "he", "hr", "hu", "id", "it", "ja", "ko",
                               "lt", "lv", "nb", "nl", "pl", "pt", "pt_BR", "ro", "ru", "sk",
                               "sl", "sr", "sv", "th", "tr", "uk", "vi", "zh_CN", "zh_TW", "fa"};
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
    return dir;
}

void BM_InstalledAppsScan(benchmark::State& state) {
    const fs::path dir = makeEntries(int(state.range(0)));
    LinuxInstalledApplications installed({dir});
    for (auto _ : state) {
        auto apps = AppCatalog::installedApps(installed);
        benchmark::DoNotOptimize(apps);
    }
    state.SetLabel("entries");
    fs::remove_all(dir);
}
BENCHMARK(BM_InstalledAppsScan)->Arg(100)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

// The desktop this runs on, as the Studio would scan it.
void BM_InstalledAppsScanSystem(benchmark::State& state) {
    LinuxInstalledApplications installed;
    std::size_t found = 0;
    for (auto _ : state) {
        auto apps = AppCatalog::installedApps(installed);
        found = apps.size();
        benchmark::DoNotOptimize(apps);
    }
    state.counters["apps"] = double(found);
}
BENCHMARK(BM_InstalledAppsScanSystem)->Unit(benchmark::kMillisecond);

} // namespace
