// What an edit of one group costs the main thread with the store's background writer, beside
// what the same save costs when it encodes and writes the whole file on the calling thread (the
// way the store saved before), for files of 200, 2,000 and 20,000 groups. Both are measured in
// one run, so the ratio holds under the same load.
//
// Run: build with -DVANTORY_BENCH=ON (Release), then `bench_StoreSaveBench`.

#include "app/VantoryStore.h"
#include "bench/SampleGroups.h"
#include "core/WorkspaceJson.h"
#include "port/AtomicFile.h"
#include "port/ManualScheduler.h"
#include "sim/SimulatedDesktop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace vantory {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Virtual time on the bench's thread, background work on one real thread: what the writer does
// off the main thread really happens off it.
class ThreadedScheduler : public ManualScheduler {
public:
    ThreadedScheduler() : worker_([this] { work(); }) {}
    ~ThreadedScheduler() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }
    void background(std::function<std::function<void()>()> work) override {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
        }
        wake_.notify_all();
    }
    // Runs the outcomes that came back.
    void drain() {
        std::deque<std::function<void()>> done;
        {
            std::lock_guard lock(mutex_);
            done.swap(done_);
        }
        for (auto& fn : done)
            post(std::move(fn));
        runUntilIdle();
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            auto job = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            auto result = job();
            lock.lock();
            if (result) done_.push_back(std::move(result));
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<std::function<void()>()>> queue_;
    std::deque<std::function<void()>> done_;
    bool stopping_ = false;
    std::thread worker_;
};

void BM_EditOneGroup(benchmark::State& state) {
    char pattern[] = "/tmp/vantory-save-bench-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    const auto groups = bench::sampleGroups(int(state.range(0)));
    fs::create_directories(root / "Vantory");
    std::ofstream(root / "Vantory" / "workspaces.json", std::ios::binary)
        << *encodeWorkspaces(groups);
    {
        ThreadedScheduler scheduler;
        SimulatedDesktop desktop{scheduler};
        VantoryStore store{VantoryStoreEnvironment{scheduler, desktop, desktop, root, {}}};
        const fs::path peerFile = root / "peer.json";
        double ours = 0, peer = 0;
        int typed = 0;
        for (auto _ : state) {
            // A character typed into the name of the group in the middle of the list.
            auto edited = store.groups()[store.groups().size() / 2];
            edited.name += char('a' + typed++ % 26);
            const auto began = Clock::now();
            store.upsertGroup(edited);
            const auto saved = Clock::now();
            const double seconds = std::chrono::duration<double>(saved - began).count();
            state.SetIterationTime(seconds);
            ours += seconds;
            // The synchronous save of the same list.
            const auto peerBegan = Clock::now();
            auto body = encodeWorkspaces(store.groups());
            benchmark::DoNotOptimize(writeFileAtomically(peerFile, *body, 0600));
            peer += std::chrono::duration<double>(Clock::now() - peerBegan).count();
            scheduler.drain();
        }
        store.flush();
        const double n = double(state.iterations());
        state.counters["main_thread_ms"] = 1000 * ours / n;
        state.counters["synchronous_save_ms"] = 1000 * peer / n;
        state.counters["synchronous_over_ours"] = peer / ours;
    }
    fs::remove_all(root);
}
BENCHMARK(BM_EditOneGroup)
    ->ArgName("groups")
    ->Arg(200)
    ->Arg(2000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vantory
