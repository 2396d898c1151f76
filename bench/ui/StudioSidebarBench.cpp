// The Studio's root view made and painted once, as the Studio first appears, with a file of 20
// and of 20,000 workspaces: the sidebar works out and paints only the rows in view, so both
// should cost about the same. Then one row renamed (a keystroke in the name field) and the view
// painted again; the store's save is encoded and written on the Qt scheduler's background
// threads, as in the program, so only the main thread's share is timed.

#include "bench/SampleGroups.h"
#include "port/ManualScheduler.h"
#include "sim/SimulatedDesktop.h"
#include "ui/GroupEditorView.h"
#include "ui/QtScheduler.h"

#include <QApplication>
#include <QImage>

#include <chrono>
#include <thread>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace vantory;

namespace {

void ensureApp() {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
}

struct StudioStage {
    explicit StudioStage(int count) {
        char pattern[] = "/tmp/vantory-studio-bench-XXXXXX";
        root = mkdtemp(pattern);
        store = std::make_unique<VantoryStore>(
            VantoryStoreEnvironment{qtScheduler, desktop, desktop, root, {}});
        store->setGroups(bench::builtInGroups(count));
        settle();
    }
    // Lets the background save finish and hand its result back.
    static void settle() {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~StudioStage() {
        store->flush();
        store.reset();
        std::filesystem::remove_all(root);
    }
    std::unique_ptr<GroupEditorView> makeView() {
        auto view = std::make_unique<GroupEditorView>(*store, EditorTab::workspaces, std::nullopt,
                                                      services, GroupEditorViewOptions{});
        view->resize(932, 660);
        view->show();
        return view;
    }

    ManualScheduler scheduler;
    SimulatedDesktop desktop{scheduler};
    QtScheduler qtScheduler;
    std::filesystem::path root;
    std::unique_ptr<VantoryStore> store;
    GroupEditorServices services;
};

void BM_StudioFirstAppearance(benchmark::State& state) {
    ensureApp();
    StudioStage stage(int(state.range(0)));
    QImage image(932, 660, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto view = stage.makeView();
        view->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_StudioFirstAppearance)
    ->ArgName("groups")
    ->Arg(20)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

void BM_StudioRenameKeystroke(benchmark::State& state) {
    ensureApp();
    StudioStage stage(int(state.range(0)));
    auto view = stage.makeView();
    QImage image(932, 660, QImage::Format_ARGB32_Premultiplied);
    WorkspaceGroup group = stage.store->groups().front();
    for (auto _ : state) {
        group.name += "x";
        stage.store->upsertGroup(group);
        view->render(&image);
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StudioRenameKeystroke)
    ->ArgName("groups")
    ->Arg(20)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

} // namespace
