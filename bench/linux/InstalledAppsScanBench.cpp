// The installed applications: a few hundred desktop entries on a full desktop, each with dozens
// of translated names and comments. A frame at 60 Hz lasts 16.7 ms: reading them all takes
// longer, so the index reads them in the background; the main thread only looks them up.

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
    return dir;
}

// The whole read of the applications folders, as the shared index does it off the main thread
// at start and after each change inotify reports.
void BM_InstalledAppsScan(benchmark::State& state) {
    const fs::path dir = makeEntries(int(state.range(0)));
    for (auto _ : state) {
        auto index = DesktopEntryIndex::fromDirectories({dir});
        benchmark::DoNotOptimize(index);
    }
    state.SetLabel("entries");
    fs::remove_all(dir);
}
BENCHMARK(BM_InstalledAppsScan)->Arg(100)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

// What the main thread pays once the index is read: the picker's sorted list, and one lookup by
// identifier (as each icon not yet cached does).
void BM_InstalledAppsList(benchmark::State& state) {
    const fs::path dir = makeEntries(int(state.range(0)));
    LinuxInstalledApplications installed(std::vector<fs::path>{dir});
    for (auto _ : state) {
        auto apps = AppCatalog::installedApps(installed);
        benchmark::DoNotOptimize(apps);
    }
    state.SetLabel("entries");
    fs::remove_all(dir);
}
BENCHMARK(BM_InstalledAppsList)->Arg(100)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

void BM_InstalledAppLookup(benchmark::State& state) {
    const int count = int(state.range(0));
    const fs::path dir = makeEntries(count);
    LinuxInstalledApplications installed(std::vector<fs::path>{dir});
    int i = 0;
    for (auto _ : state) {
        auto app = installed.application("org.example.App" + std::to_string(i++ % count));
        benchmark::DoNotOptimize(app);
    }
    state.SetLabel("entries");
    fs::remove_all(dir);
}
BENCHMARK(BM_InstalledAppLookup)->Arg(600)->Unit(benchmark::kMicrosecond);

// The desktop this runs on.
void BM_InstalledAppsScanSystem(benchmark::State& state) {
    std::size_t found = 0;
    for (auto _ : state) {
        auto index = DesktopEntryIndex::fromDirectories(DesktopEntryIndex::systemDirectories());
        found = index.entries().size();
        benchmark::DoNotOptimize(index);
    }
    state.counters["entries"] = double(found);
}
BENCHMARK(BM_InstalledAppsScanSystem)->Unit(benchmark::kMillisecond);

} // namespace
