#pragma once

// A temporary folder and a way to run a task to its end in virtual time, for the session
// launcher tests.

#include "port/ManualScheduler.h"
#include "port/Task.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace vantory::testing {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantory-test-XXXXXX");
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename T> Task<void> storeResult(Task<T> task, std::optional<T>& out) {
    out = co_await std::move(task);
}

// Runs the task until nothing is left to do; nullopt when it never finished.
template <typename T> std::optional<T> runToEnd(ManualScheduler& scheduler, Task<T> task) {
    std::optional<T> out;
    spawnDetached(scheduler, storeResult(std::move(task), out));
    scheduler.advanceUntilIdle(Seconds{60});
    return out;
}

inline double elapsed(const Scheduler& s) {
    return Seconds(s.monotonicNow() - MonotonicTime{}).count();
}

} // namespace vantory::testing
